#pragma once
// The two files of the metadata download: CSV (excel or std variant) and indented JSON.
#include <memory>
#include <string>
#include <vector>

#include "output/csv_variant.hpp"
#include "output/metadata.hpp"
#include "util/error.hpp"

namespace output {

// An amount in plain decimal notation with the fewest digits that read back as the same
// double (never an exponent), with the first full stop replaced by decimalSeparator.
std::string formatFloat(char32_t decimalSeparator, double amount);

// A metadata file in the making: invoices are added as they arrive and kept only in the form
// the file takes (CSV records, or the invoices' indented JSON); save writes the file.
class MetadataFile {
public:
    virtual ~MetadataFile() = default;
    virtual void add(const Invoice& invoice) = 0;
    // Errors as saveToCSV's or saveToJSON's.
    virtual util::Status save(const std::string& path) = 0;
};
std::unique_ptr<MetadataFile> csvMetadataFile(const CsvVariant& variant);
std::unique_ptr<MetadataFile> jsonMetadataFile();

// Writes the 13-column CSV file (a new one with bits 0666 before the umask; one replaced keeps
// its bits), beside its target and moved over it once whole: an optional byte-order mark, the
// header record, one record per invoice. Errors read
// "create file: ...", "write BOM: ...", "write header: ...", "write row: ...", "flush csv: ...".
util::Status saveToCSV(const std::string& path, const std::vector<Invoice>& invoices, const CsvVariant& variant);

// Writes {"invoices": [...]} in the indented JSON form in one step (bits 0644 for a new
// file). Errors read "marshal JSON: ..." and "write file: ...".
util::Status saveToJSON(const std::string& path, const std::vector<Invoice>& invoices);

}  // namespace output
