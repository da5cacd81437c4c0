#include "util/redact.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RedactUserInfo, RemovesUserAndPasswordOfEveryUrl) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Unsupported proxy scheme for 'socks9://user:s3cret@127.0.0.1:3128'",
         "Unsupported proxy scheme for 'socks9://127.0.0.1:3128'"},
        {"http://u:p@a:1/x and https://v@b/y", "http://a:1/x and https://b/y"},
        {"http://u:p@ss@host:3128", "http://host:3128"},  // the last '@' ends the user info
        {"http://host/a@b", "http://host/a@b"},           // an '@' in the path is no user info
        {"no URL at all: a@b", "no URL at all: a@b"},
        // A setting without a scheme, quoted as given.
        {"Unsupported proxy syntax in 'user:s3cret@127.0.0.1:99999'", "Unsupported proxy syntax in '127.0.0.1:99999'"},
        {"'a@b/c' and 'http://u:p@h'", "'b/c' and 'http://h'"},
        {"it's a@b", "it's a@b"},  // a lone quote opens nothing
        {"http://user:pw@", "http://"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(util::redactUserInfo(c.in), c.out) << c.in;
}

}  // namespace
