#pragma once
// KsefInvoiceMetadataResponse: one page of the metadata query.
#include <optional>
#include <vector>

#include "client/model_ksef_invoice_metadata.hpp"
#include "record/wire_record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefInvoiceMetadataResponse {
    bool HasMore = false;
    bool IsTruncated = false;
    std::optional<util::Timestamp> PermanentStorageDate;
    std::vector<client::KsefInvoiceMetadata> Invoices;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceMetadataResponse);
};

}  // namespace client
