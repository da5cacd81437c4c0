#pragma once
// The two files of the metadata download: CSV (excel or std variant) and indented JSON.
#include <string>
#include <vector>

#include "cli/output/metadata.hpp"
#include "util/error.hpp"

namespace cli::output {

// An amount in plain decimal notation with the fewest digits that read back as the same
// double (never an exponent), with the first full stop replaced by decimalSeparator.
std::string formatFloat(char32_t decimalSeparator, double amount);

// The two CSV forms: what spreadsheet programs read (byte-order mark, ";" between fields,
// "," before decimals) and standard CSV ("," and ".", no mark); both end lines with CR LF.
struct CsvVariant {
    bool bom = true;
    bool crlf = true;
    char32_t separator = U';';
    char32_t decimalSeparator = U',';
};
inline constexpr CsvVariant kExcelCsv{true, true, U';', U','};
inline constexpr CsvVariant kStandardCsv{false, true, U',', U'.'};

// Writes the 13-column CSV file (created with bits 0666 before the umask, or truncated):
// an optional byte-order mark, the header record, one record per invoice. Errors read
// "create file: ...", "write BOM: ...", "write header: ...", "write row: ...", "flush csv: ...".
util::Status saveToCSV(const std::string& path, const std::vector<Invoice>& invoices, const CsvVariant& variant);

// Writes {"invoices": [...]} in the indented JSON form in one step (bits 0644 for a new
// file). Errors read "marshal JSON: ..." and "write file: ...".
util::Status saveToJSON(const std::string& path, const std::vector<Invoice>& invoices);

}  // namespace cli::output
