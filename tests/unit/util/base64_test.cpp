// Base64, RFC 4648 standard alphabet with padding; the decoder skips line breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/base64.hpp"

namespace {

// Runs util::base64Encode and util::base64Decode over tables of rows and compares exact results:
// encoding and its way back, text broken by line ends, and refused text by the message that names
// the byte. The decoder gives either bytes or an error, so has_value() is asserted before one of
// them is read.
TEST(Base64, EncodesStandardPaddedAndDecodesBack) {
    struct Row {
        std::string bytes, text;
    };
    // The explicit lengths keep the zero bytes, which would otherwise end the string. The bytes fb
    // ff bf split into the six-bit values 62, 63, 62, 63, so that row needs both + and /.
    const std::vector<Row> rows = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(util::base64Encode(row.bytes), row.text);
        const auto back = util::base64Decode(row.text);
        ASSERT_TRUE(back.has_value()) << row.text << ": " << back.error().message();
        EXPECT_EQ(*back, row.bytes) << row.text;
    }
}

// Every byte value, wrapped at 76 characters as mail and XML tools wrap it.
std::string wrappedAt76(const std::string& bytes) {
    const std::string flat = util::base64Encode(bytes);
    std::string wrapped;
    for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
    return wrapped;
}

TEST(Base64, SkipsLineBreaksAnywhere) {
    std::string bytes;
    // 7 is odd, so i * 7 passes through all 256 byte values in the first 256 steps. 300 bytes
    // encode to 400 characters: five full lines and one of 20.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
    struct Row {
        std::string text, bytes;
    };
    const std::vector<Row> rows = {
        {"Zm9v\r\nYmFy\n", "foobar"},
        {"\nZ\rm\n9\r\nv\n", "foo"},
        {wrappedAt76(bytes), bytes},
    };
    for (const auto& row : rows) {
        const auto decoded = util::base64Decode(row.text);
        ASSERT_TRUE(decoded.has_value()) << row.text << ": " << decoded.error().message();
        EXPECT_EQ(*decoded, row.bytes) << row.text;
    }
}

TEST(Base64, RejectsWithThePosition) {
    struct Row {
        std::string text, error;
    };
    // Positions count from zero. Text that stops short is reported at its length, as Zm8 at 3.
    const std::vector<Row> rows = {
        {"Zm9v!A==", "illegal base64 data at input byte 4"}, {"Zm9v!", "illegal base64 data at input byte 4"},
        {"Zm9 v", "illegal base64 data at input byte 3"},    {"Zm9-", "illegal base64 data at input byte 3"},
        {"Zm8", "illegal base64 data at input byte 3"},      {"Zg=", "illegal base64 data at input byte 3"},
        {"Zg=a", "illegal base64 data at input byte 3"},     {"Zg==Zg==", "illegal base64 data at input byte 4"},
        {"Z===", "illegal base64 data at input byte 1"},
    };
    for (const auto& row : rows) {
        const auto decoded = util::base64Decode(row.text);
        ASSERT_FALSE(decoded.has_value()) << row.text;
        EXPECT_EQ(decoded.error().message(), row.error) << row.text;
    }
}

}  // namespace
