/*
 * Maps a page request of the metadata query to its JSON keys, with the time range as a nested
 * record.
 */
#include "client/model_ksef_invoice_metadata_request.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefInvoiceMetadataRequest>> KsefInvoiceMetadataRequest::Fields() {
    using record::field;
    using record::Required;
    // PageOffset and PageSize start at 0 and cannot express "not set", so the caller has to fill
    // them in.
    static constexpr record::Field<KsefInvoiceMetadataRequest> kFields[] = {
        field<&KsefInvoiceMetadataRequest::SubjectType>("subjectType", Required),
        field<&KsefInvoiceMetadataRequest::Range>("range", Required),
        field<&KsefInvoiceMetadataRequest::PageOffset>("pageOffset", Required),
        field<&KsefInvoiceMetadataRequest::PageSize>("pageSize", Required),
        field<&KsefInvoiceMetadataRequest::SortAsc>("sortAsc", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefInvoiceMetadataRequest)

}  // namespace client
