/*
 * Maps a UPO rendering request to its JSON keys.
 */
#include "client/model_ksef_upo_visualize_request.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefUpoVisualizeRequest>> KsefUpoVisualizeRequest::Fields() {
    using record::field;
    using record::Required;
    // All entries are Required plain strings that start empty, so a field the caller forgets is an
    // empty text and not a missing one.
    static constexpr record::Field<KsefUpoVisualizeRequest> kFields[] = {
        field<&KsefUpoVisualizeRequest::UpoData>("upoData", Required),
        field<&KsefUpoVisualizeRequest::OutputFormat>("outputFormat", Required),
        field<&KsefUpoVisualizeRequest::OutputLanguage>("outputLanguage", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefUpoVisualizeRequest)

}  // namespace client
