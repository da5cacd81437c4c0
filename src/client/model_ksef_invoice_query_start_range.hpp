#pragma once
// KsefInvoiceQueryStartRange: a time range of the download and metadata requests.
#include "record/wire_record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefInvoiceQueryStartRange {
    util::Timestamp From;
    util::Timestamp To;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceQueryStartRange);
};

}  // namespace client
