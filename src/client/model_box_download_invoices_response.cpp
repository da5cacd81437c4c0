/*
 * Describes the download answer as a table with a single required key, "result", bound to a bool
 * member.
 */
#include "client/model_box_download_invoices_response.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxDownloadInvoicesResponse>> BoxDownloadInvoicesResponse::Fields() {
    using record::field;
    using record::Required;
    static constexpr record::Field<BoxDownloadInvoicesResponse> kFields[] = {
        field<&BoxDownloadInvoicesResponse::Result>("result", Required),
    };
    // The span copies nothing; it stays valid because the array has static storage.
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxDownloadInvoicesResponse)

}  // namespace client
