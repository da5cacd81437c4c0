#pragma once
// BoxDownloadInvoicesRequest: the body of the request that starts an invoice download job.
#include <string>

#include "client/model_ksef_invoice_query_start_range.hpp"
#include "record/wire_record.hpp"

namespace client {

struct BoxDownloadInvoicesRequest {
    std::string DownloadId;
    bool Notify = false;
    std::string SubjectType;
    client::KsefInvoiceQueryStartRange Range;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxDownloadInvoicesRequest);
};

}  // namespace client
