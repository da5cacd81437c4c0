#include "util/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using util::quote;

TEST(Quote, EscapesLikeGoStrings) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"../b.xml", "\"../b.xml\""},
        {"C:\\out\\a.xml", "\"C:\\\\out\\\\a.xml\""},
        {"say \"x\"", "\"say \\\"x\\\"\""},
        {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
        {std::string("\0\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
        {"Łódź ąę €", "\"Łódź ąę €\""},
        {"\xFF\xC3", "\"\\xff\\xc3\""},
        {"\u00A0\u0085\u200B\u2028", "\"\\u00a0\\u0085\\u200b\\u2028\""},
        {"\U000E0001", "\"\\U000e0001\""},
        {"😀", "\"😀\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

}  // namespace
