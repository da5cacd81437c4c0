// --download-metadata given a format that its command row may list but that has no metadata
// file: the run ends with the format's refusal before any page is asked for.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "cli/commands/commands.hpp"
#include "cli/common/dates.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/scoped_env.hpp"
#include "testkit/scratch_dir.hpp"

namespace cli {
namespace {

TEST(DownloadMetadata, AFormatWithoutAMetadataFileIsRefusedBeforeAnyPage) {
    static constexpr std::array<Format, 3> kListed{Format::csv, Format::json, Format::pdf};
    testkit::ScratchDir dir;
    // The run keeps its journal and its places' locks here, never in the user's own.
    const testkit::ScopedEnv journal("BRISVAL_JOURNAL", dir / "journal.sqlite3");
    const testkit::ScopedEnv state("XDG_STATE_HOME", dir.path());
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
