/*
 * Maps the processing state of an invoice to JSON keys, with the status itself as a nested
 * StatusInfo record.
 */
#include "client/model_invoice_info.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<InvoiceInfo>> InvoiceInfo::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // Only status is Required. The other entries are std::optional members, so a missing number or
    // date stays distinct from an empty text or a zero.
    static constexpr record::Field<InvoiceInfo> kFields[] = {
        field<&InvoiceInfo::Status>("status", Required),
        field<&InvoiceInfo::Ordinal>("ordinal", Optional),
        field<&InvoiceInfo::InvoiceNumber>("invoiceNumber", Optional),
        field<&InvoiceInfo::KsefNumber>("ksefNumber", Optional),
        field<&InvoiceInfo::AcquisitionDate>("acquisitionDate", Optional),
        field<&InvoiceInfo::PermanentStorageDate>("permanentStorageDate", Optional),
        field<&InvoiceInfo::InvoicingMode>("invoicingMode", Optional),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(InvoiceInfo)

}  // namespace client
