/*
 * Maps the metadata of an invoice to JSON keys; Seller and Buyer share the KsefContractor record,
 * so a change to its table affects both.
 */
#include "client/model_ksef_invoice_metadata.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefInvoiceMetadata>> KsefInvoiceMetadata::Fields() {
    using record::field;
    using record::Required;
    // Every entry is Required and no member is a std::optional. The amounts are doubles, so a
    // value such as 0.1 is held as the nearest binary fraction, while IssueDate is text, unlike
    // the two Timestamp members.
    static constexpr record::Field<KsefInvoiceMetadata> kFields[] = {
        field<&KsefInvoiceMetadata::InvoiceType>("invoiceType", Required),
        field<&KsefInvoiceMetadata::InvoiceNumber>("invoiceNumber", Required),
        field<&KsefInvoiceMetadata::KsefNumber>("ksefNumber", Required),
        field<&KsefInvoiceMetadata::IssueDate>("issueDate", Required),
        field<&KsefInvoiceMetadata::Seller>("seller", Required),
        field<&KsefInvoiceMetadata::Buyer>("buyer", Required),
        field<&KsefInvoiceMetadata::Currency>("currency", Required),
        field<&KsefInvoiceMetadata::NetAmount>("netAmount", Required),
        field<&KsefInvoiceMetadata::VatAmount>("vatAmount", Required),
        field<&KsefInvoiceMetadata::GrossAmount>("grossAmount", Required),
        field<&KsefInvoiceMetadata::AcquisitionDate>("acquisitionDate", Required),
        field<&KsefInvoiceMetadata::PermanentStorageDate>("permanentStorageDate", Required),
        field<&KsefInvoiceMetadata::InvoicingMode>("invoicingMode", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefInvoiceMetadata)

}  // namespace client
