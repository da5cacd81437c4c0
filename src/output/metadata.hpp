#pragma once
// The metadata record of downloaded invoices and its one JSON form: the file that the
// metadata download writes in JSON and the _metadata.json inside an invoice archive.
// Every field is always present and always written; dates stay text as given. Each record
// lists its fields in a table (metadata.cpp) that the record reader and writer follow.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/field_table.hpp"
#include "util/error.hpp"
#include "util/json_writer.hpp"

namespace output {

struct Identifier {
    std::string Type;
    std::string Value;
    friend bool operator==(const Identifier&, const Identifier&) = default;
    static std::span<const record::Field<Identifier>> Fields();
};

struct Seller {
    std::string Nip;
    std::string Name;
    friend bool operator==(const Seller&, const Seller&) = default;
    static std::span<const record::Field<Seller>> Fields();
};

struct Buyer {
    output::Identifier Identifier;
    std::string Name;
    friend bool operator==(const Buyer&, const Buyer&) = default;
    static std::span<const record::Field<Buyer>> Fields();
};

struct FormCode {
    std::string SystemCode;
    std::string SchemaVersion;
    std::string Value;
    friend bool operator==(const FormCode&, const FormCode&) = default;
    static std::span<const record::Field<FormCode>> Fields();
};

struct ThirdSubjects {
    output::Identifier Identifier;
    std::string Name;
    std::int32_t Role = 0;
    friend bool operator==(const ThirdSubjects&, const ThirdSubjects&) = default;
    static std::span<const record::Field<ThirdSubjects>> Fields();
};

// Fields in the order of the JSON keys.
struct Invoice {
    std::string IssueDate;
    std::string PermanentStorageDate;
    std::string InvoicingDate;
    std::string AcquisitionDate;
    std::string KsefNumber;
    std::string InvoiceNumber;
    output::Seller Seller;
    output::Buyer Buyer;
    double NetAmount = 0;
    double GrossAmount = 0;
    double VatAmount = 0;
    std::string Currency;
    std::string InvoicingMode;
    std::string InvoiceType;
    output::FormCode FormCode;
    bool IsSelfInvoicing = false;
    bool HasAttachment = false;
    std::string InvoiceHash;
    std::vector<output::ThirdSubjects> ThirdSubjects;
    friend bool operator==(const Invoice&, const Invoice&) = default;
    static std::span<const record::Field<Invoice>> Fields();
};

struct Metadata {
    std::vector<Invoice> Invoices;
    friend bool operator==(const Metadata&, const Metadata&) = default;
    static std::span<const record::Field<Metadata>> Fields();
};

// The indented JSON form: two spaces per level, keys in field order, [] for an empty list,
// no line end after the closing brace. Fails only for an amount that is NaN or infinite.
util::Result<std::string> metadataToJson(const Metadata& metadata);
// The same for a Metadata whose Invoices is the given list, without copying it.
util::Result<std::string> metadataToJson(const std::vector<Invoice>& invoices);

// The same text written as the invoices come, one at a time. A long list is handed on in
// pieces: what is written so far is taken (pending, then clear) and the text goes on, so that
// it never needs a block of its whole size.
class MetadataJsonText {
public:
    MetadataJsonText();
    // Fails for an amount that is NaN or infinite; the text is then unusable.
    util::Status add(const Invoice& invoice);
    // Closes the text.
    void finish();
    // The text written since the last clear.
    const std::string& pending() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    util::JsonWriter::Position position_;
};
// Whether the invoice can be written as JSON: the error of its first amount (in the order
// the text has them) that is NaN or infinite.
util::Status jsonWritable(const Invoice& invoice);

// Reads the JSON form leniently: unknown keys are ignored, a missing key or null leaves the
// field empty, but a value of the wrong kind (a string for an amount, a fraction for a
// role) fails the whole read.
util::Result<Metadata> metadataFromJson(std::string_view text);

}  // namespace output
