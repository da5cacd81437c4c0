#pragma once
// KsefInvoiceMetadataResponse: one page of the metadata query.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_ksef_invoice_metadata.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefInvoiceMetadataResponse {
    bool HasMore = false;
    bool IsTruncated = false;
    std::optional<util::Timestamp> PermanentStorageDate;
    std::vector<client::KsefInvoiceMetadata> Invoices;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceMetadataResponse)
};

inline std::span<const record::Field<KsefInvoiceMetadataResponse>> KsefInvoiceMetadataResponse::Fields() {
    using namespace record;
    static constexpr record::Field<KsefInvoiceMetadataResponse> kFields[] = {
        field<&KsefInvoiceMetadataResponse::HasMore>("hasMore", Required),
        field<&KsefInvoiceMetadataResponse::IsTruncated>("isTruncated", Required),
        field<&KsefInvoiceMetadataResponse::PermanentStorageDate>("permanentStorageDate", Optional),
        field<&KsefInvoiceMetadataResponse::Invoices>("invoices", Required),
    };
    return kFields;
}

}  // namespace client
