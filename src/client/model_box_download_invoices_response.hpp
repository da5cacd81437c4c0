#pragma once
// BoxDownloadInvoicesResponse: the answer to the request that starts an invoice download.
#include "record/wire_record.hpp"

namespace client {

struct BoxDownloadInvoicesResponse {
    bool Result = false;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(BoxDownloadInvoicesResponse);
};

}  // namespace client
