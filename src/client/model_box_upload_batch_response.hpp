#pragma once
// BoxUploadBatchResponse: the answer to the batch upload.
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

struct BoxUploadBatchResponse {
    bool Result = false;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxUploadBatchResponse)
};

inline std::span<const record::Field<BoxUploadBatchResponse>> BoxUploadBatchResponse::Fields() {
    using namespace record;
    static constexpr record::Field<BoxUploadBatchResponse> kFields[] = {
        field<&BoxUploadBatchResponse::Result>("result", Required),
    };
    return kFields;
}

}  // namespace client
