#pragma once
// KsefContractor: the seller or the buyer of an invoice in the metadata.
#include <optional>
#include <string>

#include "record/wire_record.hpp"

namespace client {

struct KsefContractor {
    std::string Identifier;
    std::string Name;
    std::optional<std::string> Address;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefContractor);
};

}  // namespace client
