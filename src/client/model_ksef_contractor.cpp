/*
 * Maps one party of an invoice to its JSON keys.
 */
#include "client/model_ksef_contractor.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefContractor>> KsefContractor::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Address alone is Optional, in step with its std::optional member; a change to one of the two
    // needs the other changed too.
    static constexpr record::Field<KsefContractor> kFields[] = {
        field<&KsefContractor::Identifier>("identifier", Required),
        field<&KsefContractor::Name>("name", Required),
        field<&KsefContractor::Address>("address", Optional),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefContractor)

}  // namespace client
