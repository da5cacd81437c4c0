#pragma once
// StatusInfo: a status with code, description, details and attributes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/model_status_info_attribute.hpp"
#include "record/wire_record.hpp"

namespace client {

struct StatusInfo {
    std::int32_t Code = 0;
    std::string Description;
    std::optional<std::string> Details;
    std::optional<std::vector<client::StatusInfoAttribute>> Extensions;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(StatusInfo);
};

}  // namespace client
