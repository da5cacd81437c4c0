#pragma once
// BoxUploadInvoiceResponse: the answer to the invoice upload.
#include "record/wire_record.hpp"

namespace client {

struct BoxUploadInvoiceResponse {
    bool Result = false;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadInvoiceResponse);
};

}  // namespace client
