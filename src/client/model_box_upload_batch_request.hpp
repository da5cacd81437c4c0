#pragma once
// BoxUploadBatchRequest: the part named "request" of the batch upload.
#include <optional>
#include <string>

#include "client/model_ksef_invoice_version.hpp"
#include "record/wire_record.hpp"

namespace client {

struct BoxUploadBatchRequest {
    std::string UploadId;
    bool Offline = false;
    bool Notify = false;
    std::optional<bool> Upo;
    KsefInvoiceVersion InvoiceVersion = KsefInvoiceVersion::UnknownDefaultOpenApi;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadBatchRequest);
};

}  // namespace client
