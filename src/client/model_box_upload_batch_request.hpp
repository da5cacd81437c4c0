#pragma once
// BoxUploadBatchRequest: the part named "request" of the batch upload.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_ksef_invoice_version.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct BoxUploadBatchRequest {
    std::string UploadId;
    bool Offline = false;
    bool Notify = false;
    std::optional<bool> Upo;
    KsefInvoiceVersion InvoiceVersion = KsefInvoiceVersion::UnknownDefaultOpenApi;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadBatchRequest)
};

inline std::span<const record::Field<BoxUploadBatchRequest>> BoxUploadBatchRequest::Fields() {
    using namespace record;
    static constexpr record::Field<BoxUploadBatchRequest> kFields[] = {
        field<&BoxUploadBatchRequest::UploadId>("uploadId", Required),
        field<&BoxUploadBatchRequest::Offline>("offline", Required),
        field<&BoxUploadBatchRequest::Notify>("notify", Required),
        field<&BoxUploadBatchRequest::Upo>("upo", Optional),
        field<&BoxUploadBatchRequest::InvoiceVersion>("invoiceVersion", Required),
    };
    return kFields;
}

}  // namespace client
