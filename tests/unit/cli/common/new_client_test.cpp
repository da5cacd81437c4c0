// Building the run's service client from the connection options; nothing is sent here.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli/common/new_client.hpp"
#include "client/service_origin.hpp"

namespace cli {
namespace {

Options credentials() {
    Options o;
    o.keyId = "id";
    o.key = "secret";
    return o;
}

TEST(NewClient, RefusesWithoutCredentialsOrEnvironment) {
    const std::string missing = "required parameters are missing (env, key-id or key)";
    struct Row {
        const char* name;
        std::function<void(Options&)> change;
        std::string error;
    };
    const Row rows[] = {
        {"no key id", [](Options& o) { o.keyId.clear(); }, missing},
        {"no key", [](Options& o) { o.key.clear(); }, missing},
        {"no env", [](Options& o) { o.env.clear(); }, missing},
        {"nothing at all",
         [](Options& o) {
             o = Options{};
             o.env.clear();
         },
         missing},
        // The credentials are looked at before the environment's value.
        {"no key, unknown env",
         [](Options& o) {
             o.key.clear();
             o.env = "staging";
         },
         missing},
        {"unknown env", [](Options& o) { o.env = "staging"; }, "unsupported env value: staging"},
        {"env with a blank", [](Options& o) { o.env = "prod "; }, "unsupported env value: prod "},
        {"proxy of blanks", [](Options& o) { o.proxy = "   "; }, "5001: Nieprawidłowy parametr wejściowy funkcji"},
        {"proxy without scheme", [](Options& o) { o.proxy = "localhost:8080"; },
         "5001: Nieprawidłowy parametr wejściowy funkcji"},
        {"proxy without host", [](Options& o) { o.proxy = "http://"; },
         "5001: Nieprawidłowy parametr wejściowy funkcji"},
    };
    for (const auto& row : rows) {
        Options o = credentials();
        row.change(o);
        const auto c = newClient(o);
        ASSERT_FALSE(c.has_value()) << row.name;
        EXPECT_EQ(c.error().message(), row.error) << row.name;
    }
}

TEST(NewClient, PicksTheEnvironmentsAddress) {
    Options o = credentials();
    auto prod = newClient(o);
    ASSERT_TRUE(prod.has_value()) << prod.error().message();
    EXPECT_EQ(prod->Url(), client::serviceOrigin() + "/api");
    o.env = "test";
    auto test = newClient(o);
    ASSERT_TRUE(test.has_value()) << test.error().message();
    EXPECT_EQ(test->Url(), client::serviceOrigin() + "/api-test");
}

TEST(NewClient, AcceptsAProxyWithSchemeAndHost) {
    Options o = credentials();
    o.proxy = "http://user:pass@proxy.example:3128";
    const auto c = newClient(o);
    ASSERT_TRUE(c.has_value()) << c.error().message();
    EXPECT_EQ(c->GetLastError(), nullptr);
}

}  // namespace
}  // namespace cli
