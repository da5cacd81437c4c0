#pragma once
// BoxUploadInvoiceRequest: the body of the invoice upload; InvoiceData is the invoice file in Base64.
#include <optional>
#include <string>

#include "record/wire_record.hpp"

namespace client {

struct BoxUploadInvoiceRequest {
    std::string UploadId;
    bool Offline = false;
    bool Notify = false;
    std::optional<bool> Upo;
    std::string InvoiceData;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadInvoiceRequest);
};

}  // namespace client
