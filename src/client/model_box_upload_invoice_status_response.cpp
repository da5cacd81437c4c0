/*
 * Maps an upload status answer to its JSON keys; the nested InvoiceInfo is described by a table of
 * its own.
 */
#include "client/model_box_upload_invoice_status_response.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxUploadInvoiceStatusResponse>> BoxUploadInvoiceStatusResponse::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Upo is the one Optional entry and the one std::optional member, which keeps a missing UPO
    // distinct from an empty text.
    static constexpr record::Field<BoxUploadInvoiceStatusResponse> kFields[] = {
        field<&BoxUploadInvoiceStatusResponse::UploadId>("uploadId", Required),
        field<&BoxUploadInvoiceStatusResponse::InvoiceInfo>("invoiceInfo", Required),
        field<&BoxUploadInvoiceStatusResponse::SessionId>("sessionId", Required),
        field<&BoxUploadInvoiceStatusResponse::Upo>("upo", Optional),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxUploadInvoiceStatusResponse)

}  // namespace client
