// Console lines.
#include <gtest/gtest.h>

#include <string>

#include "cli/common/console.hpp"
#include "util/platform.hpp"

namespace cli {
namespace {

// Sets up the console before each test body, and so before any capture begins.
class Console : public ::testing::Test {
protected:
    void SetUp() override { util::platform::initConsole(); }
};

TEST_F(Console, MsgWritesOneLineToStandardOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Covers both uses of msg(): a lone text is written as it stands, and with further arguments
    // the first one is a format whose {} they fill in order.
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
    // An empty message adds just the newline that ends the progress line.
    msg("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Waiting for results..\n");
}

// fail() prints to standard error and returns the status 2, so a caller can report and return in
// one step.
TEST_F(Console, FailWritesTheErrorLineAndYieldsTwo) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A wrapped error prints its context first, then ": " and the cause. The call after it passes
    // plain text instead of an Error.
    const int a = fail(util::Error::wrap("write row", util::Error("disk full")));
    const int b = fail("5001: Nieprawidłowy parametr wejściowy funkcji");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERR: write row: disk full\nERR: 5001: Nieprawidłowy parametr wejściowy funkcji\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

}  // namespace
}  // namespace cli
