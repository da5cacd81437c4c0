/*
 * Ties the Result flag of the upload answer to the JSON key "result", marked Required; the table
 * is static, so the returned span stays valid.
 */
#include "client/model_box_upload_invoice_response.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxUploadInvoiceResponse>> BoxUploadInvoiceResponse::Fields() {
    using record::field;
    using record::Required;
    static constexpr record::Field<BoxUploadInvoiceResponse> kFields[] = {
        field<&BoxUploadInvoiceResponse::Result>("result", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxUploadInvoiceResponse)

}  // namespace client
