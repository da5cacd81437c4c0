#pragma once
// InvoiceInfo: the processing state of one invoice in the upload status answers.
#include <cstdint>
#include <optional>
#include <string>

#include "client/model_status_info.hpp"
#include "record/wire_record.hpp"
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
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(InvoiceInfo);
};

}  // namespace client
