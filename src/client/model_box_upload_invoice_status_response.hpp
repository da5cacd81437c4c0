#pragma once
// BoxUploadInvoiceStatusResponse: the status of one uploaded invoice; Upo is the UPO document in Base64.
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

struct BoxUploadInvoiceStatusResponse {
    std::string UploadId;
    client::InvoiceInfo InvoiceInfo;
    std::string SessionId;
    std::optional<std::string> Upo;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadInvoiceStatusResponse)
};

inline std::span<const record::Field<BoxUploadInvoiceStatusResponse>> BoxUploadInvoiceStatusResponse::Fields() {
    using namespace record;
    static constexpr record::Field<BoxUploadInvoiceStatusResponse> kFields[] = {
        field<&BoxUploadInvoiceStatusResponse::UploadId>("uploadId", Required),
        field<&BoxUploadInvoiceStatusResponse::InvoiceInfo>("invoiceInfo", Required),
        field<&BoxUploadInvoiceStatusResponse::SessionId>("sessionId", Required),
        field<&BoxUploadInvoiceStatusResponse::Upo>("upo", Optional),
    };
    return kFields;
}

}  // namespace client
