/*
 * Maps the single key "error" to a nested Error record, whose own keys stand in the table of that
 * type.
 */
#include "client/model_error_result.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<ErrorResult>> ErrorResult::Fields() {
    using record::field;
    using record::Required;
    static constexpr record::Field<ErrorResult> kFields[] = {
        field<&ErrorResult::Error>("error", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(ErrorResult)

}  // namespace client
