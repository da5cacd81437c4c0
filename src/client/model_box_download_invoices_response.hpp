#pragma once
// BoxDownloadInvoicesResponse: the answer to the request that starts an invoice download.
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

struct BoxDownloadInvoicesResponse {
    bool Result = false;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxDownloadInvoicesResponse)
};

inline std::span<const record::Field<BoxDownloadInvoicesResponse>> BoxDownloadInvoicesResponse::Fields() {
    using namespace record;
    static constexpr record::Field<BoxDownloadInvoicesResponse> kFields[] = {
        field<&BoxDownloadInvoicesResponse::Result>("result", Required),
    };
    return kFields;
}

}  // namespace client
