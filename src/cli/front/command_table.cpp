#include "cli/front/command_table.hpp"

#include <array>

#include "cli/commands/commands.hpp"

namespace cli {

namespace {

constexpr std::array kRenderings{Format::html, Format::pdf};
constexpr std::array kInvoiceFiles{Format::html, Format::pdf, Format::xml};
constexpr std::array kMetadataFiles{Format::csv, Format::json};
// The history shows on the console unless a file format is chosen; xml, the default, is the console.
constexpr std::array kHistoryForms{Format::xml, Format::csv, Format::json};

}  // namespace

const std::vector<CommandRow>& commandTable() {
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
        {"--upload-folder", {}, uploadFolder, {}, false, true},
    };
    return rows;
}

}  // namespace cli
