/*
 * Ties the members of a batch's status to their JSON keys, with "upo" the only optional one.
 */
#include "client/model_box_upload_batch_status_response.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxUploadBatchStatusResponse>> BoxUploadBatchStatusResponse::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // InvoiceInfo here names the vector member, not its element type client::InvoiceInfo. A key
    // left out of this table would count as unknown to the record.
    static constexpr record::Field<BoxUploadBatchStatusResponse> kFields[] = {
        field<&BoxUploadBatchStatusResponse::UploadId>("uploadId", Required),
        field<&BoxUploadBatchStatusResponse::InvoiceInfo>("invoiceInfo", Required),
        field<&BoxUploadBatchStatusResponse::SessionId>("sessionId", Required),
        field<&BoxUploadBatchStatusResponse::Upo>("upo", Optional),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxUploadBatchStatusResponse)

}  // namespace client
