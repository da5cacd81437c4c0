// --upload-invoice: sends one invoice file as an upload job, waits for its outcome, prints the
// invoice's status and saves the UPO. With --upload-id it waits for a job sent earlier.
#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/invoice_check.hpp"
#include "cli/jobs/invoice_keys.hpp"
#include "cli/jobs/upload_job.hpp"
#include "util/file.hpp"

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

UploadJob invoiceJob(client::BrisvalClient& c) {
    return {journal::JobKind::uploadInvoice, [&c](const std::string& uploadId) -> util::Result<UploadOutcome> {
                auto r = c.BoxUploadInvoiceStatus(uploadId);
                if (!r) return std::unexpected(r.error());
                return UploadOutcome{{std::move(r->InvoiceInfo)}, std::move(r->SessionId), std::move(r->Upo)};
            }};
}

}  // namespace

int uploadInvoice(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (!options.uploadId.empty()) return resumeUpload(options, *c, invoiceJob(*c));
    if (options.inFile.empty()) return fail("input file not specified");
    const auto invoice = util::readFile(options.inFile);
    if (!invoice) return fail(invoice.error());
    if (options.check)
        if (auto checked = passesCheck(options.inFile, CheckAs::invoice); !checked) return fail(checked.error());

    const util::FileDigest digest{invoice->size(), util::sha256Hex(*invoice)};
    return sendUpload(
        options, *c, invoiceJob(*c),
        [&](const std::string& uploadId) { return c->BoxUploadInvoice(invoiceRequest(uploadId, *invoice)); },
        UploadInput{digest, invoiceKeys(*invoice)});
}

}  // namespace cli
