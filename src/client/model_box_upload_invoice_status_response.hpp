#pragma once
// BoxUploadInvoiceStatusResponse: the status of one uploaded invoice; Upo is the UPO document in Base64.
#include <optional>
#include <string>

#include "client/model_invoice_info.hpp"
#include "record/wire_record.hpp"

namespace client {

struct BoxUploadInvoiceStatusResponse {
    std::string UploadId;
    client::InvoiceInfo InvoiceInfo;
    std::string SessionId;
    std::optional<std::string> Upo;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadInvoiceStatusResponse);
};

}  // namespace client
