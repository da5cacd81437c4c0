#pragma once
// KsefContractor: the seller or the buyer of an invoice in the metadata.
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

struct KsefContractor {
    std::string Identifier;
    std::string Name;
    std::optional<std::string> Address;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefContractor)
};

inline std::span<const record::Field<KsefContractor>> KsefContractor::Fields() {
    using namespace record;
    static constexpr record::Field<KsefContractor> kFields[] = {
        field<&KsefContractor::Identifier>("identifier", Required),
        field<&KsefContractor::Name>("name", Required),
        field<&KsefContractor::Address>("address", Optional),
    };
    return kFields;
}

}  // namespace client
