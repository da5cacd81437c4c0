#pragma once
// KsefInvoiceMetadataRequest: one page request of the metadata query.
#include <cstdint>
#include <string>

#include "client/model_ksef_invoice_query_start_range.hpp"
#include "record/wire_record.hpp"

namespace client {

struct KsefInvoiceMetadataRequest {
    std::string SubjectType;
    client::KsefInvoiceQueryStartRange Range;
    std::int32_t PageOffset = 0;
    std::int32_t PageSize = 0;
    bool SortAsc = false;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceMetadataRequest);
};

}  // namespace client
