#pragma once
// KsefInvoiceMetadataRequest: one page request of the metadata query.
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

struct KsefInvoiceMetadataRequest {
    std::string SubjectType;
    client::KsefInvoiceQueryStartRange Range;
    std::int32_t PageOffset = 0;
    std::int32_t PageSize = 0;
    bool SortAsc = false;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceMetadataRequest)
};

inline std::span<const record::Field<KsefInvoiceMetadataRequest>> KsefInvoiceMetadataRequest::Fields() {
    using namespace record;
    static constexpr record::Field<KsefInvoiceMetadataRequest> kFields[] = {
        field<&KsefInvoiceMetadataRequest::SubjectType>("subjectType", Required),
        field<&KsefInvoiceMetadataRequest::Range>("range", Required),
        field<&KsefInvoiceMetadataRequest::PageOffset>("pageOffset", Required),
        field<&KsefInvoiceMetadataRequest::PageSize>("pageSize", Required),
        field<&KsefInvoiceMetadataRequest::SortAsc>("sortAsc", Required),
    };
    return kFields;
}

}  // namespace client
