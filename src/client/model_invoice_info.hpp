#pragma once
// InvoiceInfo: the processing state of one invoice in the upload status answers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_status_info.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct InvoiceInfo {
    client::StatusInfo Status;
    std::optional<std::int32_t> Ordinal;
    std::optional<std::string> InvoiceNumber;
    std::optional<std::string> KsefNumber;
    std::optional<util::Timestamp> AcquisitionDate;
    std::optional<util::Timestamp> PermanentStorageDate;
    std::optional<std::string> InvoicingMode;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(InvoiceInfo)
};

inline std::span<const record::Field<InvoiceInfo>> InvoiceInfo::Fields() {
    using namespace record;
    static constexpr record::Field<InvoiceInfo> kFields[] = {
        field<&InvoiceInfo::Status>("status", Required),
        field<&InvoiceInfo::Ordinal>("ordinal", Optional),
        field<&InvoiceInfo::InvoiceNumber>("invoiceNumber", Optional),
        field<&InvoiceInfo::KsefNumber>("ksefNumber", Optional),
        field<&InvoiceInfo::AcquisitionDate>("acquisitionDate", Optional),
        field<&InvoiceInfo::PermanentStorageDate>("permanentStorageDate", Optional),
        field<&InvoiceInfo::InvoicingMode>("invoicingMode", Optional),
    };
    return kFields;
}

}  // namespace client
