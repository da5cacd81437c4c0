/*
 * Binds the four members of the download request to their JSON keys, all required, in one table
 * that Fields() returns as a span.
 */
#include "client/model_box_download_invoices_request.hpp"

#include "record/record.hpp"

namespace client {

std::span<const record::Field<BoxDownloadInvoicesRequest>> BoxDownloadInvoicesRequest::Fields() {
    using record::field;
    using record::Required;
    // Static because the span only points at the array; an automatic array would be gone once
    // Fields() returns.
    static constexpr record::Field<BoxDownloadInvoicesRequest> kFields[] = {
        field<&BoxDownloadInvoicesRequest::DownloadId>("downloadId", Required),
        field<&BoxDownloadInvoicesRequest::Notify>("notify", Required),
        field<&BoxDownloadInvoicesRequest::SubjectType>("subjectType", Required),
        field<&BoxDownloadInvoicesRequest::Range>("range", Required),
    };
    return kFields;
}

BRISVAL_RECORD_DEFINITIONS(BoxDownloadInvoicesRequest)

}  // namespace client
