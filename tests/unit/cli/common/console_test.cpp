// Console lines and Base64.
#include <gtest/gtest.h>

#include <string>

#include "cli/common/console.hpp"
#include "util/platform.hpp"

namespace cli {
namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override { util::platform::initConsole(); }
};

TEST_F(Console, MsgWritesOneLineToStandardOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    msg("Done");
    msg("Output format:   {}", "PDF");
    msg("{} {} (library: {})", "brisval-cli", "1.2.3", "2.0.2");
    msg("100% {braces} kept");  // a plain line is not a format
    msg("Nieprawidłowy parametr wejściowy funkcji");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Done\nOutput format:   PDF\nbrisval-cli 1.2.3 (library: 2.0.2)\n100% {braces} kept\n"
              "Nieprawidłowy parametr wejściowy funkcji\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Console, ProgressWritesWithoutNewline) {
    ::testing::internal::CaptureStdout();
    progress("Waiting for results");
    progress(".");
    progress(".");
    msg("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Waiting for results..\n");
}

TEST_F(Console, FailWritesTheErrorLineAndYieldsTwo) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int a = fail(util::Error::wrap("write row", util::Error("disk full")));
    const int b = fail("5001: Nieprawidłowy parametr wejściowy funkcji");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERR: write row: disk full\nERR: 5001: Nieprawidłowy parametr wejściowy funkcji\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

TEST(Base64, EncodesStandardPadded) {
    struct Row {
        std::string bytes, text;
    };
    for (const auto& row : {Row{"", ""}, Row{"f", "Zg=="}, Row{"fo", "Zm8="}, Row{"foo", "Zm9v"},
                            Row{std::string("\xfb\xff\xbf", 3), "+/+/"}, Row{std::string("\0\0", 2), "AAA="}}) {
        EXPECT_EQ(b64e(row.bytes), row.text);
        const auto back = b64d(row.text);
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(*back, row.bytes);
    }
}

TEST(Base64, SkipsLineBreaksAnywhere) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
    const std::string flat = b64e(bytes);
    std::string wrapped;
    for (std::size_t i = 0; i < flat.size(); i += 76) wrapped += flat.substr(i, 76) + "\r\n";
    const auto decoded = b64d(wrapped);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, bytes);
    const auto odd = b64d("\nZ\rm\n9\r\nv\n");
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(*odd, "foo");
}

TEST(Base64, RejectsWithThePosition) {
    struct Row {
        std::string text, error;
    };
    for (const auto& row : {Row{"Zm9v!", "illegal base64 data at input byte 4"},
                            Row{"Zm9 v", "illegal base64 data at input byte 3"},
                            Row{"Zm8", "illegal base64 data at input byte 3"},
                            Row{"Zg=a", "illegal base64 data at input byte 3"}}) {
        const auto decoded = b64d(row.text);
        ASSERT_FALSE(decoded.has_value()) << row.text;
        EXPECT_EQ(decoded.error().message(), row.error) << row.text;
    }
}

}  // namespace
}  // namespace cli
