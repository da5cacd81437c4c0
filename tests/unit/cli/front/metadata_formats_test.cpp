// The metadata formats are output's rows: each is a value of --format that --download-metadata
// accepts and writes with its row's file, and no other value is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "cli/front/command_table.hpp"
#include "output/metadata_files.hpp"

namespace cli {
namespace {

const CommandRow& downloadMetadataRow() {
    const auto& rows = commandTable();
    return *std::ranges::find(rows, std::string_view("--download-metadata"), &CommandRow::name);
}

TEST(MetadataFormats, DownloadMetadataTakesEveryRowAndNothingElse) {
    const auto accepted = downloadMetadataRow().formats;
    EXPECT_EQ(accepted.size(), output::metadataFormats().size()) << "a row that is no value of --format";
    for (const Format format : accepted)
        EXPECT_TRUE(std::ranges::any_of(output::metadataFormats(), [&](const output::MetadataFormat& row) {
            return row.name == nameOf(format);
        })) << nameOf(format);
}

TEST(MetadataFormats, EachFormatNameGivesAFileAndOthersNone) {
    EXPECT_FALSE(output::metadataFormats().empty());
    for (const output::MetadataFormat& row : output::metadataFormats())
        EXPECT_NE(output::metadataFileFor(row.name, output::kStandardCsv), nullptr) << row.name;
    for (const auto& [name, format] : kFormats) {
        const bool metadata = std::ranges::any_of(output::metadataFormats(),
                                                  [&](const output::MetadataFormat& row) { return row.name == name; });
        EXPECT_EQ(output::metadataFileFor(name, output::kStandardCsv) != nullptr, metadata) << name;
    }
}

}  // namespace
}  // namespace cli
