/*
 * Maps the two ends of a time range to the keys "from" and "to"; both are Required plain
 * Timestamps, so the record cannot express an open end.
 */
#include "client/model_ksef_invoice_query_start_range.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefInvoiceQueryStartRange>> KsefInvoiceQueryStartRange::Fields() {
    using record::field;
    using record::Required;
    static constexpr record::Field<KsefInvoiceQueryStartRange> kFields[] = {
        field<&KsefInvoiceQueryStartRange::From>("from", Required),
        field<&KsefInvoiceQueryStartRange::To>("to", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefInvoiceQueryStartRange)

}  // namespace client
