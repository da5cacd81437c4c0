// Where a message may go: TLS anywhere, plain only to this machine.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "notify/destination.hpp"

namespace {

// Only https is listed here; http is handed to checkDestination separately, as the plain scheme
// that is tied to loopback hosts.
constexpr std::array<std::string_view, 1> kHttps{"https"};
constexpr std::array<std::string_view, 2> kSmtp{"smtps", "smtp"};

TEST(Destination, LoopbackHosts) {
    struct Case {
        std::string_view host;
        bool loopback;
    };
    for (const auto& [host, loopback] : std::to_array<Case>({
             {"localhost", true},
             {"127.0.0.1", true},
             {"127.255.3.4", true},
             {"[::1]", true},
             {"::1", true},
             {"128.0.0.1", false},
             {"127.0.0", false},
             {"127.0.0.1.example.com", false},
             {"127.0.0.256", false},
             {"127..0.1", false},
             {"localhost.example.com", false},
             {"10.0.0.1", false},
             {"", false},
         }))
        EXPECT_EQ(notify::isLoopbackHost(host), loopback) << host;
}

TEST(Destination, PlainOnlyToThisMachine) {
    struct Case {
        std::string url;
        std::string error;  // empty: allowed
    };
    // The scheme's case, the port and the path make no difference to the verdict. Plain http to
    // another host is told about the localhost exception, while ftp, being neither scheme, is told
    // just to use https.
    const std::array<Case, 7> cases{{
        {"https://hooks.example.com/a", ""},
        {"HTTPS://Hooks.Example.com/a", ""},
        {"http://127.0.0.1:8080/a", ""},
        {"http://localhost/a", ""},
        {"http://[::1]:99/a", ""},
        {"http://hooks.example.com/a",
         "http://hooks.example.com/a: a plain http connection goes only to this machine (localhost); use https"},
        {"ftp://hooks.example.com/a", "ftp://hooks.example.com/a: use https"},
    }};
    for (const auto& c : cases) {
        const auto checked = notify::checkDestination(c.url, kHttps, "http");
        // Success is turned into an empty string, so one comparison covers both the allowed rows
        // and the exact text of a refusal.
        EXPECT_EQ(checked ? std::string() : checked.error().message(), c.error) << c.url;
    }
    EXPECT_TRUE(notify::checkDestination("smtps://mail.example.com:465", kSmtp, "smtp"));
    // Text without a scheme is refused too; its message is left open here.
    EXPECT_FALSE(notify::checkDestination("not a url at all", kHttps, "http"));
}

}  // namespace
