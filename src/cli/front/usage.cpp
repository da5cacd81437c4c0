/*
 * Holds the fixed help text and writes it, the version line, and a second list of the commands and
 * switches which that text leaves out. The help text is also the data for the second list:
 * inUsageText searches it for a name, and additionsText keeps the command rows and option switches
 * that are not found. The argument scan calls printUsage when it meets a bad or missing value and
 * hands its result on as the exit status.
 */
#include "cli/front/usage.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/front/scan.hpp"
#include "cli/front/version.hpp"
#include "client/version.hpp"

namespace cli {

// The layout matters to code as well as to readers: inUsageText relies on two blanks before a
// listed name and at least one after it. Another indent would make a listed switch turn up among
// the additions. The allowed values are written out by hand, so a change to the lists the scan
// checks against needs one here too.
const std::string_view kUsageText = R"(Usage: brisval-cli <command> [options]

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
                   yyyy-mm-buyer-num; default: ksefnum) 
  --subject-type - Type of invoices to download (Subject1, Subject2, Subject3, SubjectAuthorized; default: Subject2)
  --in-file      - Input file path
  --out-file     - Output file path
  --out-dir      - Output directory

Examples:
  Upload an invoice XML file and receive a UPO:
    brisval-cli --upload-invoice --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --in-file invoice.xml \
      --out-file upo.xml

  Upload a batch file of invoices and receive a UPO:
    brisval-cli --upload-batch --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --in-file invoices.zip \
      --out-file upo.xml

  Download invoice metadata of a time range as a CSV file compatible with Microsoft Excel:
    brisval-cli --download-metadata --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --range-from 2026-01-01 \
      --range-to 2026-01-31 --subject-type Subject2 --format csv --out-file metadata.csv

  Download invoice metadata of a time range as a CSV file compatible with the RFC 4180 standard:
    brisval-cli --download-metadata --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --range-from 2026-01-01 \
      --range-to 2026-01-31 --subject-type Subject2 --format csv --csv-variant std --out-file metadata.csv

  Download invoice metadata of a time range as a JSON file:
    brisval-cli --download-metadata --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --range-from 2026-01-01 \
      --range-to 2026-01-31 --subject-type Subject2 --format json --out-file metadata.json

  Download invoices of a time range as XML files:
    brisval-cli --download-invoices --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --range-from 2026-01-01 \
      --range-to 2026-01-31 --subject-type Subject2 --out-dir invoices

  Download invoices of a time range as PDF files with custom file names:
    brisval-cli --download-invoices --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --range-from 2026-01-01 \
      --range-to 2026-01-31 --subject-type Subject2 --format pdf --file-name yyyy-mm-seller-num --out-dir invoices

  Generate an invoice visualization as a PDF file:
    brisval-cli --invoice-visualize --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --in-file invoice.xml \
      --ksef-number 5265877635-20260115-0100A1B2C3D4-E5 --format pdf --lang en --out-file invoice.pdf

  Generate a UPO visualization as a PDF file:
    brisval-cli --upo-visualize --env prod --key-id YOUR_KEY_ID --key YOUR_KEY --in-file upo.xml --format pdf \
      --lang en --out-file upo.pdf

Documentation:
  https://brisval.pl/docs/cli)";

// The 1 becomes the run's exit status when the scan stops on a value, as with "--env dev" or a
// last word "--env" with nothing after it.
int printUsage() {
    msg(kUsageText);
    return 1;
}

void printVersion(std::string_view invocationName) {
    msg("{} {} (library: {})", invocationName, kProgramVersion, client::kLibraryVersion);
}

bool inUsageText(std::string_view name) {
    // A switch of the usage text starts a line of its Commands or Options, a blank after it.
    const std::string line = fmt::format("\n  {} ", name);
    // The blank at the end keeps "--key" from matching the line of "--key-id". Switches in the
    // examples do not count, since their lines are indented deeper than two blanks.
    return kUsageText.find(line) != std::string_view::npos;
}

namespace {

// The name only points at text kept elsewhere, while the text is owned, because notes may be
// appended to a command's description.
struct AdditionLine {
    std::string_view name;
    std::string text;
};

// The lines of one list, their dashes under each other as in the usage text.
std::string listed(std::string_view heading, const std::vector<AdditionLine>& lines) {
    // The longest name sets the column: with "--download-id" (13 characters) as the widest,
    // "--jobs" (6) gets 7 blanks before its " - ".
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.name.size());
    std::string out = fmt::format("{}:\n", heading);
    for (const auto& line : lines) out += fmt::format("  {:<{}} - {}\n", line.name, width, line.text);
    return out;
}

}  // namespace

std::string additionsText(std::span<const CommandRow> commands) {
    std::vector<AdditionLine> added, options;
    for (const CommandRow& row : commands) {
        // Only the row's name is looked up, so an alias plays no part in whether a command counts
        // as listed.
        if (inUsageText(row.name)) continue;
        std::string text(row.description);
        // The two notes are independent; a row that earns both carries them in this order.
        if (!row.reachesService) text += " (on this machine, nothing sent)";
        if (row.perCompany) text += " (for a list of profiles or all too)";
        added.push_back({row.name, std::move(text)});
    }
    // Follows the order of the scan's table. A switch added there without a line in the usage text
    // needs a description, or its line here ends after the dash.
    for (const SwitchLine& s : optionSwitches())
        if (!inUsageText(s.name)) options.push_back({s.name, std::string(s.description)});
    // Each list ends with a line break, so the one between them leaves an empty line before
    // "Options:".
    return fmt::format("Additions beyond the usage text (brisval-cli --help):\n\n{}\n{}", listed("Commands", added),
                       listed("Options", options));
}

int printAdditions(std::span<const CommandRow> commands) {
    std::string text = additionsText(commands);
    // There is always a character to remove: even an empty list yields its heading and a line
    // break.
    text.pop_back();  // msg ends the line itself
    msg(text);
    return 0;
}

}  // namespace cli
