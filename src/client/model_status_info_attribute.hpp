#pragma once
// StatusInfoAttribute: one key/value attribute of a status.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct StatusInfoAttribute {
    std::string Key;
    std::string Value;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(StatusInfoAttribute)
};

inline std::span<const record::Field<StatusInfoAttribute>> StatusInfoAttribute::Fields() {
    using namespace record;
    static constexpr record::Field<StatusInfoAttribute> kFields[] = {
        field<&StatusInfoAttribute::Key>("key", Required),
        field<&StatusInfoAttribute::Value>("value", Required),
    };
    return kFields;
}

}  // namespace client
