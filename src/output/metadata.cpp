/*
 * Ties the metadata records to their JSON keys through constant tables and builds and reads the
 * JSON text with them. Writing goes through MetadataJsonText: its constructor opens the outer
 * object and the invoice list, add appends one invoice, and finish closes both. Between those
 * calls only the text and a saved writer position survive, so a caller may take and clear the text
 * midway. Reading goes the other way in one step, filling a whole Metadata from the text.
 */
#include "output/metadata.hpp"

#include <cmath>

#include "record/record.hpp"
#include "util/json_text.hpp"
#include "util/json_writer.hpp"

namespace output {

using record::field;
using record::Optional;

// Every key may be missing from a file: the tables mark all fields optional.

std::span<const record::Field<Identifier>> Identifier::Fields() {
    // Static storage is needed because the returned span only points at the table; an array local
    // to the call would leave it dangling. The same holds for the tables below.
    static constexpr record::Field<Identifier> kFields[] = {
        field<&Identifier::Type>("type", Optional),
        field<&Identifier::Value>("value", Optional),
    };
    return kFields;
}

std::span<const record::Field<Seller>> Seller::Fields() {
    static constexpr record::Field<Seller> kFields[] = {
        field<&Seller::Nip>("nip", Optional),
        field<&Seller::Name>("name", Optional),
    };
    return kFields;
}

std::span<const record::Field<Buyer>> Buyer::Fields() {
    static constexpr record::Field<Buyer> kFields[] = {
        field<&Buyer::Identifier>("identifier", Optional),
        field<&Buyer::Name>("name", Optional),
    };
    return kFields;
}

std::span<const record::Field<FormCode>> FormCode::Fields() {
    static constexpr record::Field<FormCode> kFields[] = {
        field<&FormCode::SystemCode>("systemCode", Optional),
        field<&FormCode::SchemaVersion>("schemaVersion", Optional),
        field<&FormCode::Value>("value", Optional),
    };
    return kFields;
}

std::span<const record::Field<ThirdSubjects>> ThirdSubjects::Fields() {
    static constexpr record::Field<ThirdSubjects> kFields[] = {
        field<&ThirdSubjects::Identifier>("identifier", Optional),
        field<&ThirdSubjects::Name>("name", Optional),
        field<&ThirdSubjects::Role>("role", Optional),
    };
    return kFields;
}

std::span<const record::Field<Invoice>> Invoice::Fields() {
    // The three amounts stand here as net, gross, VAT; jsonWritable checks them in that order and
    // has to follow if they are moved.
    static constexpr record::Field<Invoice> kFields[] = {
        field<&Invoice::IssueDate>("issueDate", Optional),
        field<&Invoice::PermanentStorageDate>("permanentStorageDate", Optional),
        field<&Invoice::InvoicingDate>("invoicingDate", Optional),
        field<&Invoice::AcquisitionDate>("acquisitionDate", Optional),
        field<&Invoice::KsefNumber>("ksefNumber", Optional),
        field<&Invoice::InvoiceNumber>("invoiceNumber", Optional),
        field<&Invoice::Seller>("seller", Optional),
        field<&Invoice::Buyer>("buyer", Optional),
        field<&Invoice::NetAmount>("netAmount", Optional),
        field<&Invoice::GrossAmount>("grossAmount", Optional),
        field<&Invoice::VatAmount>("vatAmount", Optional),
        field<&Invoice::Currency>("currency", Optional),
        field<&Invoice::InvoicingMode>("invoicingMode", Optional),
        field<&Invoice::InvoiceType>("invoiceType", Optional),
        field<&Invoice::FormCode>("formCode", Optional),
        field<&Invoice::IsSelfInvoicing>("isSelfInvoicing", Optional),
        field<&Invoice::HasAttachment>("hasAttachment", Optional),
        field<&Invoice::InvoiceHash>("invoiceHash", Optional),
        field<&Invoice::ThirdSubjects>("thirdSubjects", Optional),
    };
    return kFields;
}

std::span<const record::Field<Metadata>> Metadata::Fields() {
    // MetadataJsonText takes its key from entry 0 and opens a list for it, so the invoices must
    // stay first, and a second field added here would not be written.
    static constexpr record::Field<Metadata> kFields[] = {
        field<&Metadata::Invoices>("invoices", Optional),
    };
    return kFields;
}

util::Result<std::string> metadataToJson(const Metadata& metadata) { return metadataToJson(metadata.Invoices); }

util::Result<std::string> metadataToJson(const std::vector<Invoice>& invoices) {
    MetadataJsonText text;
    for (const Invoice& invoice : invoices) {
        if (auto st = text.add(invoice); !st) return std::unexpected(st.error());
    }
    // Without this the text would end inside the open list.
    text.finish();
    return text.pending();
}

namespace {
// Shared by the constructor, add and finish, since a position saved under one layout is resumed by
// the next writer.
constexpr util::JsonLayout kLayout{2};
}  // namespace

MetadataJsonText::MetadataJsonText() {
    // Metadata's one field, its list written element by element.
    util::JsonWriter w(text_, kLayout);
    w.beginObject();
    w.key(Metadata::Fields()[0].key);
    w.beginArray();
    // The list stays open here; the position lets a later writer continue inside it.
    position_ = w.position();
}

util::Status MetadataJsonText::add(const Invoice& invoice) {
    // The writer resumes from the saved position, not from the text, which clear may have emptied
    // since the last invoice.
    util::JsonWriter w(text_, kLayout, position_);
    // On failure the position is not advanced, while text_ may already hold part of the invoice.
    if (auto st = record::emit(w, invoice); !st) return st;
    position_ = w.position();
    return {};
}

// Called once, after the last add. With no invoice added, it closes the list just opened, giving
// an empty one.
void MetadataJsonText::finish() {
    util::JsonWriter w(text_, kLayout, position_);
    w.endArray();
    w.endObject();
}

util::Status jsonWritable(const Invoice& invoice) {
    for (const double amount : {invoice.NetAmount, invoice.GrossAmount, invoice.VatAmount}) {
        // The formatter is called only for its error, so that an early check reports the same
        // fault as writing would.
        if (!std::isfinite(amount)) return std::unexpected(util::formatJsonDouble(amount).error());
    }
    return {};
}

util::Result<Metadata> metadataFromJson(std::string_view text) {
    Metadata metadata;
    // A failed read returns just the error; the partly filled record is dropped.
    if (auto st = record::unmarshalLenient(metadata, text, "metadata"); !st) return std::unexpected(st.error());
    return metadata;
}

}  // namespace output
