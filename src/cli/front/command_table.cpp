/*
 * Builds the one table that ties each command's switch to its handler, the file formats it accepts
 * and the rules for running it. The front copies the rows behind its own for help and version,
 * scans the arguments against them, then hands the chosen row's formats to the options and calls
 * its handler. The rows only point at their format lists, so those lists have to live as long as
 * the program does.
 */
#include "cli/front/command_table.hpp"

#include <array>

#include "cli/commands/commands.hpp"
#include "output/metadata_files.hpp"

namespace cli {

namespace {

// At namespace scope these arrays last for the whole run, which the spans in the rows and in their
// copies rely on.
constexpr std::array kRenderings{Format::html, Format::pdf};
constexpr std::array kInvoiceFiles{Format::html, Format::pdf, Format::xml};
// The history shows on the console unless a file format is chosen; xml, the default, is the console.
constexpr std::array kHistoryForms{Format::xml, Format::csv, Format::json};

// The --format values that name a metadata file: output's rows of metadata formats.
std::vector<Format> metadataFiles() {
    std::vector<Format> formats;
    // A metadata format whose name kFormats does not know is left out, so the list holds only
    // values that --format can name.
    for (const output::MetadataFormat& row : output::metadataFormats())
        if (auto format = util::valueNamed(kFormats, row.name)) formats.push_back(*format);
    return formats;
}

}  // namespace

const std::vector<CommandRow>& commandTable() {
    // Static, and made before the rows, because a span does not own its elements: with a plain
    // local vector it would dangle once this function returned.
    static const std::vector<Format> kMetadataFiles = metadataFiles();
    // Built on the first call and shared by later ones. A field left out keeps its default: no
    // formats, one company only, and reaching the service, so a command that works on this machine
    // alone has to clear reachesService. The order of the rows shows in messages: a list of
    // profiles given to --history is refused as being for "--download-metadata,
    // --download-invoices and --upload-folder only", the perCompany rows from top to bottom.
    static const std::vector<CommandRow> rows{
        {.name = "--upload-invoice", .handler = uploadInvoice, .description = "Upload an invoice to KSeF"},
        {.name = "--upload-batch",
         .handler = uploadBatch,
         .description = "Upload a ZIP file containing invoices to KSeF"},
        {.name = "--download-metadata",
         .handler = downloadMetadata,
         .formats = kMetadataFiles,
         .perCompany = true,
         .description = "Download invoice metadata from KSeF"},
        {.name = "--download-invoices",
         .handler = downloadInvoices,
         .formats = kInvoiceFiles,
         .perCompany = true,
         .description = "Download invoices from KSeF"},
        {.name = "--invoice-visualize",
         .handler = visualizeInvoice,
         .formats = kRenderings,
         .description = "Generate an invoice visualization"},
        {.name = "--upo-visualize",
         .handler = visualizeUPO,
         .formats = kRenderings,
         .description = "Generate a UPO visualization"},
        {.name = "--history",
         .handler = history,
         .formats = kHistoryForms,
         .reachesService = false,
         .description = "List the jobs of the journal (--format csv or json for a file)"},
        {.name = "--profile-save",
         .handler = profileSave,
         .namesProfile = true,
         .reachesService = false,
         .description = "Save a profile NAME: environment, key id and key"},
        {.name = "--profile-delete",
         .handler = profileDelete,
         .namesProfile = true,
         .reachesService = false,
         .description = "Delete the profile NAME and its key"},
        {.name = "--profiles", .handler = profileList, .reachesService = false, .description = "List the saved profiles"},
        {.name = "--check-invoice",
         .handler = checkInvoice,
         .reachesService = false,
         .description = "Check an invoice file or a ZIP batch as KSeF would, sending nothing"},
        {.name = "--mail-save",
         .handler = mailSave,
         .reachesService = false,
         .description = "Save the office's mail server: --smtp URL, --smtp-user USER, --mail-from ADDRESS"},
        {.name = "--upload-folder",
         .handler = uploadFolder,
         .perCompany = true,
         .description = "Upload every *.xml of a folder (--in-dir) as invoices, skipping those sent before"},
    };
    return rows;
}

}  // namespace cli
