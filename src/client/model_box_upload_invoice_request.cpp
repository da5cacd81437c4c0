/*
 * Ties the members of a single invoice's upload request to their JSON keys in a static table that
 * Fields() exposes as a span.
 */
#include "client/model_box_upload_invoice_request.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxUploadInvoiceRequest>> BoxUploadInvoiceRequest::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Differs from the batch request's table in its last entry: "invoiceData" stands where that
    // one has "invoiceVersion". Only "upo" may be absent.
    static constexpr record::Field<BoxUploadInvoiceRequest> kFields[] = {
        field<&BoxUploadInvoiceRequest::UploadId>("uploadId", Required),
        field<&BoxUploadInvoiceRequest::Offline>("offline", Required),
        field<&BoxUploadInvoiceRequest::Notify>("notify", Required),
        field<&BoxUploadInvoiceRequest::Upo>("upo", Optional),
        field<&BoxUploadInvoiceRequest::InvoiceData>("invoiceData", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxUploadInvoiceRequest)

}  // namespace client
