// What a webhook gets, and how its address is shown.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "notify/webhook.hpp"

namespace {

// The host of the address alone picks the body: a chat service gets the one line as JSON with a
// "text" member, any other host in these rows gets the report byte for byte.
TEST(Webhook, ChatsGetTheirTextAndEveryOtherTheReport) {
    struct Case {
        std::string url;
        std::string body;
    };
    const std::string report = "{\n  \"version\": 1\n}\n";
    const std::string line = "KSeF 2027-01-05: 2 new invoices, \"acme\" <failed>";
    const std::string chat = R"({"text":"KSeF 2027-01-05: 2 new invoices, \"acme\" \u003cfailed\u003e"})";
    // A chat's host name counts neither as the beginning of a longer domain nor inside the path;
    // the last three rows get the report.
    for (const auto& c : std::to_array<Case>({
             {"https://hooks.slack.com/services/T0/B0/secret", chat},
             {"https://acme.webhook.office.com/webhookb2/x", chat},
             {"https://prod-01.westeurope.logic.azure.com/workflows/x", chat},
             {"https://hooks.slack.com.example.com/services/x", report},
             {"https://example.com/hooks.slack.com", report},
             {"http://127.0.0.1:8080/hook", report},
         }))
        EXPECT_EQ(notify::webhookBody(c.url, report, line), c.body) << c.url;
}

TEST(Webhook, AnAddressIsShownWithoutItsPathOrCredentials) {
    struct Case {
        std::string url;
        std::string shown;
    };
    // Credentials, path and query are dropped, while scheme, host and port stay. "/..." tells that
    // something was cut, so an address with no path, or just "/", is shown without it.
    for (const auto& c : std::to_array<Case>({
             {"https://hooks.slack.com/services/T0/B0/secret", "https://hooks.slack.com/..."},
             {"https://user:pw@example.com:8443/hook?token=t#f", "https://example.com:8443/..."},
             {"http://127.0.0.1:18173", "http://127.0.0.1:18173"},
             {"http://127.0.0.1:18173/", "http://127.0.0.1:18173"},
             {"nonsense", "(not a URL)"},
         }))
        EXPECT_EQ(notify::shownAddress(c.url), c.shown) << c.url;
}

TEST(Webhook, PlainHttpElsewhereIsRefusedBeforeAnythingIsSent) {
    notify::Ending ending;
    const auto sent = notify::postWebhook("http://hooks.example.com/secret", "{}", ending);
    // ASSERT, because error() on the next line needs a failed result.
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message(), "use https (plain http only to localhost)");
    // A refusal leaves ending without a lost connection and without a status, as no request was
    // made.
    EXPECT_FALSE(ending.lost);
    EXPECT_FALSE(ending.status);
}

}  // namespace
