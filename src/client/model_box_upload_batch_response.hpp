#pragma once
// BoxUploadBatchResponse: the answer to the batch upload.
#include "record/wire_record.hpp"

namespace client {

struct BoxUploadBatchResponse {
    bool Result = false;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadBatchResponse);
};

}  // namespace client
