// --download-metadata given a format that its command row may list but that has no metadata
// file: the run ends with the format's refusal before any page is asked for.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/commands/commands.hpp"
#include "cli/common/dates.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/scratch_dir.hpp"

namespace cli {
namespace {

// The run's journal is one of the test's own while it lives, never the user's.
class OwnJournal {
public:
    explicit OwnJournal(const std::string& path) {
        if (const char* was = std::getenv("BRISVAL_JOURNAL")) saved_ = was;
        ::setenv("BRISVAL_JOURNAL", path.c_str(), 1);
    }
    ~OwnJournal() {
        if (saved_) ::setenv("BRISVAL_JOURNAL", saved_->c_str(), 1);
        else ::unsetenv("BRISVAL_JOURNAL");
    }
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(DownloadMetadata, AFormatWithoutAMetadataFileIsRefusedBeforeAnyPage) {
    static constexpr std::array<Format, 3> kListed{Format::csv, Format::json, Format::pdf};
    testkit::ScratchDir dir;
    const OwnJournal journal(dir / "journal.sqlite3");
    testkit::ClosedPort closed;
    Options options;
    options.command = "--download-metadata";
    options.keyId = "id";
    options.key = "secret";
    // Were a page asked for, it would go nowhere: to a port that nothing listens on.
    options.proxy = "http://127.0.0.1:" + std::to_string(closed.port());
    options.rangeFrom = parseDateTime("2025-01-10", "00:00:00").value();
    options.rangeTo = parseDateTime("2025-01-10", "23:59:59").value();
    options.format = Format::pdf;
    options.formats = kListed;
    options.outFile = dir / "meta.pdf";

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = downloadMetadata(options);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "ERR: unsupported output format: pdf\n");
    EXPECT_EQ(out,
              "Time range:           2025-01-10 - 2025-01-10\nSubject type:         Subject2\n"
              "Downloading metadata..");
    EXPECT_FALSE(std::filesystem::exists(options.outFile));
}

}  // namespace
}  // namespace cli
