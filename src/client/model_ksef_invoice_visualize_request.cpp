/*
 * Maps an invoice rendering request to its JSON keys, pairing each member with the exact spelling
 * used on the wire.
 */
#include "client/model_ksef_invoice_visualize_request.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<KsefInvoiceVisualizeRequest>> KsefInvoiceVisualizeRequest::Fields() {
    using record::field;
    using record::Optional;
    using record::Required;
    // TemplateName and InvoiceKsefNumber are the two Optional entries and the two std::optional
    // members; Offline is Required, so its default of false is a value like any other.
    static constexpr record::Field<KsefInvoiceVisualizeRequest> kFields[] = {
        field<&KsefInvoiceVisualizeRequest::TemplateName>("templateName", Optional),
        field<&KsefInvoiceVisualizeRequest::Offline>("offline", Required),
        field<&KsefInvoiceVisualizeRequest::InvoiceKsefNumber>("invoiceKsefNumber", Optional),
        field<&KsefInvoiceVisualizeRequest::InvoiceData>("invoiceData", Required),
        field<&KsefInvoiceVisualizeRequest::OutputFormat>("outputFormat", Required),
        field<&KsefInvoiceVisualizeRequest::OutputLanguage>("outputLanguage", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(KsefInvoiceVisualizeRequest)

}  // namespace client
