/*
 * Maps a status to its JSON keys.
 */
#include "client/model_status_info.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<StatusInfo>> StatusInfo::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Extensions is an optional list of nested attribute records, so an absent list stays distinct
    // from one without elements.
    static constexpr record::Field<StatusInfo> kFields[] = {
        field<&StatusInfo::Code>("code", Required),
        field<&StatusInfo::Description>("description", Required),
        field<&StatusInfo::Details>("details", Optional),
        field<&StatusInfo::Extensions>("extensions", Optional),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(StatusInfo)

}  // namespace client
