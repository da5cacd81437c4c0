/*
 * Maps one page of metadata to its JSON keys, with the invoices as a list of nested records.
 */
#include "client/model_ksef_invoice_metadata_response.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefInvoiceMetadataResponse>> KsefInvoiceMetadataResponse::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // This permanentStorageDate belongs to the page and is Optional; the key of the same name
    // inside each invoice is Required.
    static constexpr record::Field<KsefInvoiceMetadataResponse> kFields[] = {
        field<&KsefInvoiceMetadataResponse::HasMore>("hasMore", Required),
        field<&KsefInvoiceMetadataResponse::IsTruncated>("isTruncated", Required),
        field<&KsefInvoiceMetadataResponse::PermanentStorageDate>("permanentStorageDate", Optional),
        field<&KsefInvoiceMetadataResponse::Invoices>("invoices", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefInvoiceMetadataResponse)

}  // namespace client
