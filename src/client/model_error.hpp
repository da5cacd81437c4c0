#pragma once
// Error: the service's error; the facade also keeps its last error in this record.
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

struct Error {
    std::int32_t Code = 0;
    std::string Description;
    std::optional<std::string> Details;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(Error)
};

inline std::span<const record::Field<Error>> Error::Fields() {
    using namespace record;
    static constexpr record::Field<Error> kFields[] = {
        field<&Error::Code>("code", Required),
        field<&Error::Description>("description", Required),
        field<&Error::Details>("details", Optional),
    };
    return kFields;
}

}  // namespace client
