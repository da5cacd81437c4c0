#pragma once
// BoxDownloadInvoicesRequest: the body of the request that starts an invoice download job.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_ksef_invoice_query_start_range.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct BoxDownloadInvoicesRequest {
    std::string DownloadId;
    bool Notify = false;
    std::string SubjectType;
    client::KsefInvoiceQueryStartRange Range;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxDownloadInvoicesRequest)
};

inline std::span<const record::Field<BoxDownloadInvoicesRequest>> BoxDownloadInvoicesRequest::Fields() {
    using namespace record;
    static constexpr record::Field<BoxDownloadInvoicesRequest> kFields[] = {
        field<&BoxDownloadInvoicesRequest::DownloadId>("downloadId", Required),
        field<&BoxDownloadInvoicesRequest::Notify>("notify", Required),
        field<&BoxDownloadInvoicesRequest::SubjectType>("subjectType", Required),
        field<&BoxDownloadInvoicesRequest::Range>("range", Required),
    };
    return kFields;
}

}  // namespace client
