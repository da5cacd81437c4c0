#pragma once
// StatusInfoAttribute: one key/value attribute of a status.
#include <string>

#include "record/wire_record.hpp"

namespace client {

struct StatusInfoAttribute {
    std::string Key;
    std::string Value;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(StatusInfoAttribute);
};

}  // namespace client
