/*
 * Maps the error record to its JSON keys.
 */
#include "client/model_error.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<Error>> Error::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Details is the one entry marked Optional; Code and Description are plain members and cannot
    // show that they were absent.
    static constexpr record::Field<Error> kFields[] = {
        field<&Error::Code>("code", Required),
        field<&Error::Description>("description", Required),
        field<&Error::Details>("details", Optional),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(Error)

}  // namespace client
