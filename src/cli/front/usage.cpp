/*
 * Holds the help text and writes it, or the version line, through msg. The --help and --version
 * rows that runCommand adds to the command table lead here, and the argument scan also prints the
 * usage text when it rejects a value without a message of its own. Neither function reads the
 * options or keeps state, so both work before a command has been chosen.
 */
#include "cli/front/usage.hpp"

#include "cli/common/console.hpp"
#include "cli/front/version.hpp"
#include "client/version.hpp"

namespace cli {

// Written by hand, not built from the switch tables: a default or accepted value changed in the
// scan must be changed here too. Switches such as --profile and --jobs are not listed, so a bad
// profile name gets its own error line instead of this text. The raw string keeps line ends and
// the examples' trailing backslashes as they stand; a closing parenthesis directly followed by a
// double quote would end it early.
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

// The result is the exit status of a usage problem, so callers can return the call itself. For
// "--env staging", the value is not in kEnvironments, so the scan returns this 1 and no handler
// runs; the --help handler drops it and returns 0.
int printUsage() {
    msg(kUsageText);
    return 1;
}

// The caller passes the first process argument, so the line starts with the name used to invoke
// the program. Program and library versions are separate constants and may differ.
void printVersion(std::string_view invocationName) {
    msg("{} {} (library: {})", invocationName, kProgramVersion, client::kLibraryVersion);
}

}  // namespace cli
