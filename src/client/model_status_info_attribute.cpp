/*
 * Maps a status attribute to the keys "key" and "value"; both are Required strings, and StatusInfo
 * holds a list of these records as its extensions.
 */
#include "client/model_status_info_attribute.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<StatusInfoAttribute>> StatusInfoAttribute::Fields() {
    using record::field;
    using record::Required;
    static constexpr record::Field<StatusInfoAttribute> kFields[] = {
        field<&StatusInfoAttribute::Key>("key", Required),
        field<&StatusInfoAttribute::Value>("value", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(StatusInfoAttribute)

}  // namespace client
