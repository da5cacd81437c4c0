// --upload-invoice: sends one invoice file as an upload job, waits for its outcome, prints the
// invoice's status and saves the UPO.
#include "cli/commands/commands.hpp"
#include "cli/commands/print_invoice_info.hpp"
#include "cli/commands/upload_outcome.hpp"
#include "cli/commands/wait_for_result.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "util/file.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

client::BoxUploadInvoiceRequest invoiceRequest(const std::string& uploadId, const std::string& invoice) {
    client::BoxUploadInvoiceRequest request;
    request.UploadId = uploadId;
    request.Offline = false;
    request.Notify = false;
    request.Upo = true;
    request.InvoiceData = b64e(invoice);
    return request;
}

}  // namespace

int uploadInvoice(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (options.inFile.empty()) return fail("input file not specified");
    const auto invoice = util::readFile(options.inFile);
    if (!invoice) return fail(invoice.error());

    const std::string uploadId = util::newUuidV4();
    msg("Upload id:    {}", uploadId);
    if (auto accepted = requireAccepted(c->BoxUploadInvoice(invoiceRequest(uploadId, *invoice))); !accepted)
        return fail(accepted.error());

    const auto outcome = waitForResult<client::BoxUploadInvoiceStatusResponse>(
        options, [&] { return c->BoxUploadInvoiceStatus(uploadId); });
    if (!outcome) return fail(outcome.error());

    printInvoiceInfo(outcome->InvoiceInfo);
    return finishUpload(outcome->SessionId, outcome->Upo, options.outFile);
}

}  // namespace cli
