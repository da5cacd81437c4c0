#pragma once
// BoxUploadBatchStatusResponse: the status of an uploaded batch, one InvoiceInfo per invoice.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_invoice_info.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct BoxUploadBatchStatusResponse {
    std::string UploadId;
    std::vector<client::InvoiceInfo> InvoiceInfo;
    std::string SessionId;
    std::optional<std::string> Upo;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadBatchStatusResponse)
};

inline std::span<const record::Field<BoxUploadBatchStatusResponse>> BoxUploadBatchStatusResponse::Fields() {
    using namespace record;
    static constexpr record::Field<BoxUploadBatchStatusResponse> kFields[] = {
        field<&BoxUploadBatchStatusResponse::UploadId>("uploadId", Required),
        field<&BoxUploadBatchStatusResponse::InvoiceInfo>("invoiceInfo", Required),
        field<&BoxUploadBatchStatusResponse::SessionId>("sessionId", Required),
        field<&BoxUploadBatchStatusResponse::Upo>("upo", Optional),
    };
    return kFields;
}

}  // namespace client
