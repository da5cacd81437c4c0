#pragma once
// ErrorResult: the body of every answer with an unsuccessful status.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_error.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct ErrorResult {
    client::Error Error;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(ErrorResult)
};

inline std::span<const record::Field<ErrorResult>> ErrorResult::Fields() {
    using namespace record;
    static constexpr record::Field<ErrorResult> kFields[] = {
        field<&ErrorResult::Error>("error", Required),
    };
    return kFields;
}

}  // namespace client
