#pragma once
// The files of the metadata download, one row per format: CSV (excel or std variant) and
// indented JSON.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "output/csv_variant.hpp"
#include "output/metadata.hpp"
#include "util/error.hpp"

namespace output {

// A metadata file in the making: invoices are added as they arrive and kept compactly (CSV
// records as the file has them; for JSON, rows as output/invoice_rows.hpp keeps them); save
// writes the file.
class MetadataFile {
public:
    virtual ~MetadataFile() = default;
    virtual void add(const Invoice& invoice) = 0;
    // Writes the file: the CSV file (a new one with bits 0666 before the umask; one replaced
    // keeps its bits) beside its target and moved over it once whole, with an optional
    // byte-order mark, the header record and one record per invoice; errors read
    // "create file: ...", "write BOM: ...", "write header: ...", "write row: ...",
    // "flush csv: ...". The JSON file {"invoices": [...]} indented, the same way (bits 0644 for
    // a new file); errors read "marshal JSON: ..." and "write file: ...".
    virtual util::Status save(const std::string& path) = 0;
};
std::unique_ptr<MetadataFile> csvMetadataFile(const CsvVariant& variant);
std::unique_ptr<MetadataFile> jsonMetadataFile();
// A metadata format: the name --format gives it and the file it writes (variant shapes a CSV
// file).
struct MetadataFormat {
    std::string_view name;
    std::unique_ptr<MetadataFile> (*make)(const CsvVariant& variant);
};
// Every metadata format, in the order of their rows.
std::span<const MetadataFormat> metadataFormats();
// The file of the format named ("csv", "json"; variant shapes a CSV file); none for a name of
// no metadata file.
std::unique_ptr<MetadataFile> metadataFileFor(std::string_view format, const CsvVariant& variant);

}  // namespace output
