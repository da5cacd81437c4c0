#pragma once
// BoxUploadBatchStatusResponse: the status of an uploaded batch, one InvoiceInfo per invoice.
#include <optional>
#include <string>
#include <vector>

#include "client/model_invoice_info.hpp"
#include "record/wire_record.hpp"

namespace client {

struct BoxUploadBatchStatusResponse {
    std::string UploadId;
    std::vector<client::InvoiceInfo> InvoiceInfo;
    std::string SessionId;
    std::optional<std::string> Upo;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadBatchStatusResponse);
};

}  // namespace client
