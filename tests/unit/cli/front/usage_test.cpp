// The usage text: its fixed head, the shape of its examples and its documentation link.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/front/usage.hpp"
#include "util/platform.hpp"
#include "util/regex.hpp"

namespace cli {
namespace {

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Usage, HeadIsExact) {
    const std::string head = R"(Usage: brisval-cli <command> [options]

Commands:
  --help              - Print this help
  --version           - Print program version
  --upload-invoice    - Upload an invoice to KSeF
  --upload-batch      - Upload a ZIP file containing invoices to KSeF
  --download-metadata - Download invoice metadata from KSeF
  --download-invoices - Download invoices from KSeF
  --invoice-visualize - Generate an invoice visualization
  --upo-visualize     - Generate a UPO visualization

Options:
  --env          - Brisval environment (prod or test; default: prod)
  --key-id       - API key identifier
  --key          - API key
  --proxy        - HTTP proxy URL (format: http[s]://user:password@hostname:port)
  --ksef-number  - Invoice KSeF number
  --range-from   - Start date of the time range (format: yyyy-mm-dd), the time range cannot exceed 3 months
  --range-to     - End date of the time range (format: yyyy-mm-dd), the time range cannot exceed 3 months
  --format       - File format (csv, html, json, pdf, xml; default: xml)
  --csv-variant  - CSV format variant (excel, std; default: excel)
  --lang         - Output visualization language (en, pl; default: pl)
  --file-name    - Output file name pattern (ksefnum, yyyy-mm-ksefnum, seller-num, yyyy-mm-seller-num, buyer-num,
)" "                   yyyy-mm-buyer-num; default: ksefnum) \n" R"(  --subject-type - Type of invoices to download (Subject1, Subject2, Subject3, SubjectAuthorized; default: Subject2)
  --in-file      - Input file path
  --out-file     - Output file path
  --out-dir      - Output directory

Examples:
)";
    EXPECT_EQ(std::string(kUsageText.substr(0, head.size())), head);
    EXPECT_EQ(kUsageText.find('\t'), std::string_view::npos);
}

TEST(Usage, NineExamplesThenTheDocumentationLink) {
    const auto all = lines(kUsageText);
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
        if (n > 0) {
            ASSERT_LT(i, all.size());
            EXPECT_EQ(all[i++], "");
        }
        ASSERT_LT(i + 1, all.size());
        EXPECT_TRUE(std::regex_match(all[i++], description));
        std::string invocation = all[i];
        EXPECT_EQ(invocation.rfind("    brisval-cli " + commands[n] + " ", 0), 0u) << invocation;
        // A long invocation breaks after a blank with a backslash; continuations sit six blanks in.
        while (invocation.ends_with(" \\")) {
            ASSERT_LT(i + 1, all.size());
            const std::string& next = all[++i];
            EXPECT_EQ(next.rfind("      ", 0), 0u);
            EXPECT_NE(next[6], ' ');
            invocation = invocation.substr(0, invocation.size() - 1) + next.substr(6);
        }
        ++i;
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
    EXPECT_EQ(out, std::string(kUsageText) + "\n");
    EXPECT_TRUE(out.ends_with("  https://brisval.pl/docs/cli\n"));
}

}  // namespace
}  // namespace cli
