/*
 * Describes the batch upload's answer as a table whose one entry ties the required key "result" to
 * its member.
 */
#include "client/model_box_upload_batch_response.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxUploadBatchResponse>> BoxUploadBatchResponse::Fields() {
    using record::field;
    using record::Required;
    // Must outlive the call, since the caller receives a view of it.
    static constexpr record::Field<BoxUploadBatchResponse> kFields[] = {
        field<&BoxUploadBatchResponse::Result>("result", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxUploadBatchResponse)

}  // namespace client
