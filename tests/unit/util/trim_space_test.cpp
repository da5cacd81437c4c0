// trimSpace: the white space that the C locale's isspace reads, around a text, and nothing else.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "util/ascii.hpp"

namespace util {
namespace {

TEST(TrimSpace, DropsWhiteSpaceAroundOnly) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {{"", ""},           {" \t\r\n", ""},        {" 200 OK\r\n", "200 OK"},
                          {"\v\fa b\f\v", "a b"}, {"a", "a"},           {"\x85x\xA0", "\x85x\xA0"}};
    for (const Case& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
}

TEST(TrimSpace, ReadsSpaceAsTheCLocaleDoes) {
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, static_cast<char>(b));
        EXPECT_EQ(trimSpace(text).empty(), std::isspace(b) != 0) << b;
    }
}

}  // namespace
}  // namespace util
