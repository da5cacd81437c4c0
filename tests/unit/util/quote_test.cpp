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

TEST(Shortened, CutsALongTextAtASequenceStartAndSaysSo) {
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    const std::string note = " [... cut here: the text holds ";
    const Case cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd" + note + "5 bytes]"},
        // "ą" is two bytes: the cut never splits it.
        {"abcąd", 4, "abc" + note + "6 bytes]"},
        {"ab€", 4, "ab" + note + "5 bytes]"},
        {"😀😀", 4, "😀" + note + "8 bytes]"},
        {"😀😀", 3, "" + note + "8 bytes]"},
    };
    for (const Case& c : cases) EXPECT_EQ(util::shortened(c.in, c.limit), c.out) << c.in;
    EXPECT_EQ(util::shortened(std::string(50'000'000, 'd')), std::string(util::kShownTextLimit, 'd') + note +
                                                                   "50000000 bytes]");
}

}  // namespace
