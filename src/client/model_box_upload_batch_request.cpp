/*
 * Maps the request part of a batch upload to its JSON keys through a static table of member
 * pointers.
 */
#include "client/model_box_upload_batch_request.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxUploadBatchRequest>> BoxUploadBatchRequest::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Upo, the one std::optional member, is the one marked Optional. AdditionalProperties has no
    // entry, as it holds keys the table does not name.
    static constexpr record::Field<BoxUploadBatchRequest> kFields[] = {
        field<&BoxUploadBatchRequest::UploadId>("uploadId", Required),
        field<&BoxUploadBatchRequest::Offline>("offline", Required),
        field<&BoxUploadBatchRequest::Notify>("notify", Required),
        field<&BoxUploadBatchRequest::Upo>("upo", Optional),
        field<&BoxUploadBatchRequest::InvoiceVersion>("invoiceVersion", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxUploadBatchRequest)

}  // namespace client
