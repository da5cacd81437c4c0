#pragma once
// BoxUploadInvoiceRequest: the body of the invoice upload; InvoiceData is the invoice file in Base64.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct BoxUploadInvoiceRequest {
    std::string UploadId;
    bool Offline = false;
    bool Notify = false;
    std::optional<bool> Upo;
    std::string InvoiceData;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadInvoiceRequest)
};

inline std::span<const record::Field<BoxUploadInvoiceRequest>> BoxUploadInvoiceRequest::Fields() {
    using namespace record;
    static constexpr record::Field<BoxUploadInvoiceRequest> kFields[] = {
        field<&BoxUploadInvoiceRequest::UploadId>("uploadId", Required),
        field<&BoxUploadInvoiceRequest::Offline>("offline", Required),
        field<&BoxUploadInvoiceRequest::Notify>("notify", Required),
        field<&BoxUploadInvoiceRequest::Upo>("upo", Optional),
        field<&BoxUploadInvoiceRequest::InvoiceData>("invoiceData", Required),
    };
    return kFields;
}

}  // namespace client
