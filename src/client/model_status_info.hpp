#pragma once
// StatusInfo: a status with code, description, details and attributes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_status_info_attribute.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct StatusInfo {
    std::int32_t Code = 0;
    std::string Description;
    std::optional<std::string> Details;
    std::optional<std::vector<client::StatusInfoAttribute>> Extensions;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(StatusInfo)
};

inline std::span<const record::Field<StatusInfo>> StatusInfo::Fields() {
    using namespace record;
    static constexpr record::Field<StatusInfo> kFields[] = {
        field<&StatusInfo::Code>("code", Required),
        field<&StatusInfo::Description>("description", Required),
        field<&StatusInfo::Details>("details", Optional),
        field<&StatusInfo::Extensions>("extensions", Optional),
    };
    return kFields;
}

}  // namespace client
