#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/json_text.hpp"

namespace {

TEST(JsonText, StringEscapes) {
    const struct { std::string in, want; } cases[] = {
        {"a&b", R"("a\u0026b")"},
        {"<x>", R"("\u003cx\u003e")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"zażółć", "\"zażółć\""},
        {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
        {"a\xff" "b", R"("a\ufffdb")"},
        // Runs of plain and multi-byte characters around every kind of escape.
        {"za\xc5\xbc\xc3\xb3\xe2\x80\xa8g\xc4\x99\"\xff!<\xf0\x9f\x98\x80\n", R"("zażó\u2028gę\"\ufffd!\u003c😀\n")"},
        {"\xc3", R"("\ufffd")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate is not valid UTF-8
        {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong form
    };
    for (const auto& c : cases) {
        std::string out;
        util::appendJsonString(out, c.in);
        EXPECT_EQ(out, c.want) << c.in;
    }
}

// Plain text is tested eight bytes at a time: a character that needs an escape must be
// found at any place within such a word, and the bytes at the edges of the escapes stay plain.
TEST(JsonText, EscapesFoundAtEveryPlaceOfALongText) {
    const struct { std::string ch, escaped; } cases[] = {
        {"\"", R"(\")"},         {"\\", R"(\\)"},        {"<", R"(\u003c)"},       {">", R"(\u003e)"},
        {"&", R"(\u0026)"},      {"\n", R"(\n)"},          {"\x01", R"(\u0001)"},   {"\x1f", R"(\u001f)"},
        {std::string(1, '\0'), R"(\u0000)"},               {" ", " "},               {"\x7f", "\x7f"},
        {"\x80", R"(\ufffd)"}, {"\xc5\xbc", "\xc5\xbc"}, {"=", "="},     {"?", "?"},     {"%", "%"},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at <= 16; ++at) {
            const std::string before(at, 'a'), after(16 - at, 'b');
            std::string out;
            util::appendJsonString(out, before + c.ch + after);
            EXPECT_EQ(out, "\"" + before + c.escaped + after + "\"") << "byte " << int(static_cast<unsigned char>(c.ch[0])) << " at " << at;
        }
    }
}

TEST(JsonText, Doubles) {
    const struct { double in; const char* want; } cases[] = {
        {0, "0"}, {-0.0, "-0"}, {100, "100"}, {1234.5, "1234.5"}, {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"}, {1e-7, "1e-7"}, {1e-6, "0.000001"}, {123456789e12, "123456789000000000000"},
        {-2.5e-10, "-2.5e-10"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {5e-324, "5e-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::formatJsonDouble(c.in).value(), c.want) << c.want;
    EXPECT_FALSE(util::formatJsonDouble(std::nan("")).has_value());
    EXPECT_FALSE(util::formatJsonDouble(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(util::formatPlainDouble(1e21), "1000000000000000000000");
    EXPECT_EQ(util::formatPlainDouble(1e-7), "0.0000001");
}

}  // namespace
