#pragma once
// Error: the service's error; the facade also keeps its last error in this record.
#include <cstdint>
#include <optional>
#include <string>

#include "record/wire_record.hpp"

namespace client {

struct Error {
    std::int32_t Code = 0;
    std::string Description;
    std::optional<std::string> Details;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(Error);
};

}  // namespace client
