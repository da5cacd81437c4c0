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

// Writes the 13-column CSV file (created with bits 0666 before the umask, or truncated):
// an optional byte-order mark, the header record, one record per invoice. Errors read
// "create file: ...", "write BOM: ...", "write header: ...", "write row: ...", "flush csv: ...".
util::Status saveToCSV(const std::string& path, const std::vector<Invoice>& invoices, bool bom, bool useCrlf,
                       char32_t separator, char32_t decimalSeparator);

// Writes {"invoices": [...]} in the indented JSON form in one step (bits 0644 for a new
// file). Errors read "marshal JSON: ..." and "write file: ...".
util::Status saveToJSON(const std::string& path, const std::vector<Invoice>& invoices);

}  // namespace cli::output
