// Every wire record reader on arbitrary text. A record that reads must write, and what it
// writes must read back and write to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/model_box_download_invoices_request.hpp"
#include "client/model_box_download_invoices_response.hpp"
#include "client/model_box_upload_batch_request.hpp"
#include "client/model_box_upload_batch_response.hpp"
#include "client/model_box_upload_batch_status_response.hpp"
#include "client/model_box_upload_invoice_request.hpp"
#include "client/model_box_upload_invoice_response.hpp"
#include "client/model_box_upload_invoice_status_response.hpp"
#include "client/model_error.hpp"
#include "client/model_error_result.hpp"
#include "client/model_invoice_info.hpp"
#include "client/model_ksef_contractor.hpp"
#include "client/model_ksef_invoice_metadata.hpp"
#include "client/model_ksef_invoice_metadata_request.hpp"
#include "client/model_ksef_invoice_metadata_response.hpp"
#include "client/model_ksef_invoice_query_start_range.hpp"
#include "client/model_ksef_invoice_visualize_request.hpp"
#include "client/model_ksef_upo_visualize_request.hpp"
#include "client/model_status_info.hpp"
#include "client/model_status_info_attribute.hpp"

namespace {

// R must be default constructible and have UnmarshalJSON and MarshalJSON, whose results test false
// on failure. Text that R refuses is an ordinary input and ends the check quietly.
template <class R>
void roundTrip(std::string_view text) {
    R record;
    if (!record.UnmarshalJSON(text)) return;
    auto first = record.MarshalJSON();
    if (!first) return;  // a timestamp outside the writable range may be read but not written
    // A fresh record, so that a field lost in writing cannot be hidden by a value left from the
    // first reading.
    R again;
    if (!again.UnmarshalJSON(*first)) std::abort();
    auto second = again.MarshalJSON();
    // The comparison is between the two written forms and not with the input, whose spacing, for
    // instance, need not survive the first reading. From the first writing on, the bytes must stay
    // the same.
    if (!second || *second != *first) std::abort();
}

}  // namespace

// Each input goes to all the readers in turn. A refusal returns only from its own roundTrip, so
// the types after it still get the text, while a broken round trip aborts the process. A new
// record type is covered only once it has its include above and its line here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace client;
    roundTrip<BoxDownloadInvoicesRequest>(text);
    roundTrip<BoxDownloadInvoicesResponse>(text);
    roundTrip<BoxUploadBatchRequest>(text);
    roundTrip<BoxUploadBatchResponse>(text);
    roundTrip<BoxUploadBatchStatusResponse>(text);
    roundTrip<BoxUploadInvoiceRequest>(text);
    roundTrip<BoxUploadInvoiceResponse>(text);
    roundTrip<BoxUploadInvoiceStatusResponse>(text);
    roundTrip<Error>(text);
    roundTrip<ErrorResult>(text);
    roundTrip<InvoiceInfo>(text);
    roundTrip<KsefContractor>(text);
    roundTrip<KsefInvoiceMetadata>(text);
    roundTrip<KsefInvoiceMetadataRequest>(text);
    roundTrip<KsefInvoiceMetadataResponse>(text);
    roundTrip<KsefInvoiceQueryStartRange>(text);
    roundTrip<KsefInvoiceVisualizeRequest>(text);
    roundTrip<KsefUpoVisualizeRequest>(text);
    roundTrip<StatusInfo>(text);
    roundTrip<StatusInfoAttribute>(text);
    return 0;
}
