#pragma once
// BoxUploadInvoiceResponse: the answer to the invoice upload.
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

struct BoxUploadInvoiceResponse {
    bool Result = false;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadInvoiceResponse)
};

inline std::span<const record::Field<BoxUploadInvoiceResponse>> BoxUploadInvoiceResponse::Fields() {
    using namespace record;
    static constexpr record::Field<BoxUploadInvoiceResponse> kFields[] = {
        field<&BoxUploadInvoiceResponse::Result>("result", Required),
    };
    return kFields;
}

}  // namespace client
