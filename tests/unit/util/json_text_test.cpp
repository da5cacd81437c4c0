#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "util/json_text.hpp"

namespace {

TEST(JsonText, StringEscapes) {
    const struct {
        std::string in, want;
    } cases[] = {
        {"a&b", R"("a\u0026b")"},
        {"<x>", R"("\u003cx\u003e")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"zażółć", "\"zażółć\""},
        {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
        {"a\xff"
         "b",
         R"("a\ufffdb")"},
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
    const struct {
        std::string ch, escaped;
    } cases[] = {
        {"\"", R"(\")"},
        {"\\", R"(\\)"},
        {"<", R"(\u003c)"},
        {">", R"(\u003e)"},
        {"&", R"(\u0026)"},
        {"\n", R"(\n)"},
        {"\x01", R"(\u0001)"},
        {"\x1f", R"(\u001f)"},
        {std::string(1, '\0'), R"(\u0000)"},
        {" ", " "},
        {"\x7f", "\x7f"},
        {"\x80", R"(\ufffd)"},
        {"\xc5\xbc", "\xc5\xbc"},
        {"=", "="},
        {"?", "?"},
        {"%", "%"},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at <= 16; ++at) {
            const std::string before(at, 'a'), after(16 - at, 'b');
            std::string out;
            util::appendJsonString(out, before + c.ch + after);
            EXPECT_EQ(out, "\"" + before + c.escaped + after + "\"")
                << "byte " << int(static_cast<unsigned char>(c.ch[0])) << " at " << at;
        }
    }
}

TEST(JsonText, Doubles) {
    const struct {
        double in;
        const char* want;
    } cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {100, "100"},
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
        {123456789e12, "123456789000000000000"},
        {-2.5e-10, "-2.5e-10"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::formatJsonDouble(c.in).value(), c.want) << c.want;
    EXPECT_FALSE(util::formatJsonDouble(std::nan("")).has_value());
    EXPECT_FALSE(util::formatJsonDouble(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_EQ(util::formatPlainDouble(1e21), "1000000000000000000000");
    EXPECT_EQ(util::formatPlainDouble(1e-7), "0.0000001");
}

// Amounts, which have few decimals, are written without a general formatter; what comes
// out must be what to_chars gives as the shortest fixed text (exact below 1e15), for
// amounts with two decimals and for the long fractions that arithmetic on them gives.
TEST(JsonText, AmountsMatchTheShortestFixedText) {
    const auto fixed = [](double v) {
        char buf[64];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    };
    std::vector<double> amounts = {
        0.000001,          0.0000015,       0.123456789,     0.1234567891,       1.000000001, 99999999999999.98,
        999999999999999.9, 999999999999999, 123456789012.34, 4503599627370496.5, 0.5,         0.05};
    for (long cents = -200000; cents <= 200000; cents += 7) {
        const double v = static_cast<double>(cents) / 100;
        amounts.insert(amounts.end(), {v, v * 0.23, v * 1.23 + 10, v * 1000003, v / 1000});
    }
    for (const double v : amounts) {
        char buf[util::kJsonDoubleRoom];
        const std::string json(buf, util::writeJsonDouble(buf, v));
        const std::string plain = util::formatPlainDouble(v);
        if (v == 0 || std::fabs(v) >= 1e-6) {
            EXPECT_EQ(json, fixed(v)) << plain;
        }
        EXPECT_EQ(plain, fixed(v)) << json;
        EXPECT_EQ(util::formatJsonDouble(v).value(), json);
    }
}

}  // namespace
