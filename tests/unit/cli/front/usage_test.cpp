// The usage text: byte for byte as in usage.golden, the shape of its examples and its documentation link.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/front/usage.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/regex.hpp"

namespace cli {
namespace {

// Holds the command's help text to a stored copy and then walks it line by line, so that the
// layout of its examples is checked as well as its wording. golden() supplies the expected bytes
// both for the constant and for what printUsage writes, while lines() splits the constant for the
// walk. The constant carries no final newline: the first test adds one before comparing, and
// printUsage has to write it itself. std::getline yields no extra empty element for a closing
// newline.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The whole text, byte for byte, as printUsage writes it (its final newline included).
std::string golden() {
    // The macro must expand to a string literal, because it is joined to the path at compile time.
    // A failed read is reported here, after which the comparison goes on against empty text.
    const auto text = util::readFile(BRISVAL_SOURCE_DIR "/tests/unit/cli/front/usage.golden");
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
    return text.value_or("");
}

TEST(Usage, MatchesTheGoldenFile) {
    EXPECT_EQ(std::string(kUsageText) + "\n", golden());
    EXPECT_EQ(kUsageText.find('\t'), std::string_view::npos);
}

TEST(Usage, NineExamplesThenTheDocumentationLink) {
    const auto all = lines(kUsageText);
    // One cursor for the whole test: it finds the heading, passes each example in turn and ends on
    // the first line after the last invocation.
    std::size_t i = 0;
    while (i < all.size() && all[i] != "Examples:") ++i;
    ASSERT_LT(i, all.size());
    ++i;

    const std::vector<std::string> commands{"--upload-invoice",    "--upload-batch",      "--download-metadata",
                                            "--download-metadata", "--download-metadata", "--download-invoices",
                                            "--download-invoices", "--invoice-visualize", "--upo-visualize"};
    const std::regex description("^  [A-Z][^ ].*:$");
    const std::regex ksefNumber("--ksef-number [0-9]{10}-[0-9]{8}-[0-9A-F]{12}-[0-9A-F]{2} ");
    for (std::size_t n = 0; n < commands.size(); ++n) {
        SCOPED_TRACE("example " + std::to_string(n + 1));
        // The first example follows the heading directly; the later ones are each set off by one
        // empty line.
        if (n > 0) {
            ASSERT_LT(i, all.size());
            EXPECT_EQ(all[i++], "");
        }
        ASSERT_LT(i + 1, all.size());
        EXPECT_TRUE(std::regex_match(all[i++], description));
        // The cursor stays on this line, since the loop below steps forward only when it meets a
        // continuation.
        std::string invocation = all[i];
        EXPECT_EQ(invocation.rfind("    brisval-cli " + commands[n] + " ", 0), 0u) << invocation;
        // A long invocation breaks after a blank with a backslash; continuations sit six blanks in.
        while (invocation.ends_with(" \\")) {
            ASSERT_LT(i + 1, all.size());
            const std::string& next = all[++i];
            EXPECT_EQ(next.rfind("      ", 0), 0u);
            EXPECT_NE(next[6], ' ');
            // Drops the backslash but keeps the blank before it, then adds the next line without
            // its indent: "a \" and "      --key k" become "a --key k".
            invocation = invocation.substr(0, invocation.size() - 1) + next.substr(6);
        }
        ++i;
        // The added blank lets an option at the very end match too. The blank inside " --key "
        // keeps it from matching "--key-id".
        invocation += " ";
        EXPECT_NE(invocation.find(" --env prod "), std::string::npos) << invocation;
        EXPECT_NE(invocation.find(" --key-id "), std::string::npos) << invocation;
        EXPECT_NE(invocation.find(" --key "), std::string::npos) << invocation;
        if (commands[n] == "--invoice-visualize") {
            EXPECT_TRUE(std::regex_search(invocation, ksefNumber));
        }
    }
    const std::vector<std::string> tail(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0], "");
    EXPECT_EQ(tail[1], "Documentation:");
    EXPECT_EQ(tail[2], "  https://brisval.pl/docs/cli");
}

TEST(Usage, PrintedWithOneNewlineAndStatusOne) {
    util::platform::initConsole();
    ::testing::internal::CaptureStdout();
    const int status = printUsage();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, golden());
    EXPECT_TRUE(out.ends_with("  https://brisval.pl/docs/cli\n"));
}

}  // namespace
}  // namespace cli
