// --upload-batch: sends a ZIP file of invoices as one upload job (the facade sends the file
// as it is), waits for its outcome, prints every invoice's status and saves the UPO.
#include "cli/commands/commands.hpp"
#include "cli/commands/print_invoice_info.hpp"
#include "cli/commands/upload_outcome.hpp"
#include "cli/commands/wait_for_result.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

client::BoxUploadBatchRequest batchRequest(const std::string& uploadId) {
    client::BoxUploadBatchRequest request;
    request.UploadId = uploadId;
    request.Offline = false;
    request.Notify = false;
    request.Upo = true;
    request.InvoiceVersion = client::KsefInvoiceVersion::V3;
    return request;
}

}  // namespace

int uploadBatch(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (options.inFile.empty()) return fail("input file not specified");

    // The identifier goes out before the file is opened: a missing file shows it too.
    const std::string uploadId = util::newUuidV4();
    msg("Upload id:    {}", uploadId);
    if (auto accepted = requireAccepted(c->BoxUploadBatchFile(batchRequest(uploadId), options.inFile)); !accepted)
        return fail(accepted.error());

    const auto outcome = waitForResult<client::BoxUploadBatchStatusResponse>(
        options, [&] { return c->BoxUploadBatchStatus(uploadId); });
    if (!outcome) return fail(outcome.error());

    for (const auto& info : outcome->InvoiceInfo) printInvoiceInfo(info);
    return finishUpload(outcome->SessionId, outcome->Upo, options.outFile);
}

}  // namespace cli
