#include "cli/front/command_table.hpp"

#include <array>

#include "cli/commands/commands.hpp"
#include "output/metadata_files.hpp"

namespace cli {

namespace {

constexpr std::array kRenderings{Format::html, Format::pdf};
constexpr std::array kInvoiceFiles{Format::html, Format::pdf, Format::xml};
// The history shows on the console unless a file format is chosen; xml, the default, is the console.
constexpr std::array kHistoryForms{Format::xml, Format::csv, Format::json};

// The --format values that name a metadata file: output's rows of metadata formats.
std::vector<Format> metadataFiles() {
    std::vector<Format> formats;
    for (const output::MetadataFormat& row : output::metadataFormats())
        if (auto format = util::valueNamed(kFormats, row.name)) formats.push_back(*format);
    return formats;
}

}  // namespace

const std::vector<CommandRow>& commandTable() {
    static const std::vector<Format> kMetadataFiles = metadataFiles();
    static const std::vector<CommandRow> rows{
        {"--upload-invoice", {}, uploadInvoice},
        {"--upload-batch", {}, uploadBatch},
        {"--download-metadata", {}, downloadMetadata, kMetadataFiles, false, true},
        {"--download-invoices", {}, downloadInvoices, kInvoiceFiles, false, true},
        {"--invoice-visualize", {}, visualizeInvoice, kRenderings},
        {"--upo-visualize", {}, visualizeUPO, kRenderings},
        {"--history", {}, history, kHistoryForms},
        {"--profile-save", {}, profileSave, {}, true},
        {"--profile-delete", {}, profileDelete, {}, true},
        {"--profiles", {}, profileList},
        {"--check-invoice", {}, checkInvoice},
    };
    return rows;
}

}  // namespace cli
