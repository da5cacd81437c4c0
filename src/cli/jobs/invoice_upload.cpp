/*
 * Describes one invoice to the shared upload code: how to send it, how to ask for its status, and
 * by which digest and keys the guard recognises it.
 */
#include "cli/jobs/invoice_upload.hpp"

#include "cli/common/console.hpp"
#include "cli/jobs/invoice_keys.hpp"
#include "util/sha256.hpp"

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

// The poll holds the client by reference, so the client must outlive the job.
UploadJob invoiceJob(client::BrisvalClient& c) {
    return {journal::JobKind::uploadInvoice, [&c](const std::string& uploadId) -> util::Result<UploadOutcome> {
                auto r = c.BoxUploadInvoiceStatus(uploadId);
                if (!r) return std::unexpected(r.error());
                // The single invoice goes in as a list of one, the form UploadOutcome takes.
                return UploadOutcome{{std::move(r->InvoiceInfo)}, std::move(r->SessionId), std::move(r->Upo)};
            }};
}

int sendInvoice(Options& options, client::BrisvalClient& c, const std::string& invoice, SentUpload* sent) {
    const util::FileDigest digest{invoice.size(), util::sha256Hex(invoice)};
    // The id is a parameter because the guard may choose an earlier upload's.
    return sendUpload(
        options, c, invoiceJob(c),
        [&](const std::string& uploadId) { return c.BoxUploadInvoice(invoiceRequest(uploadId, invoice)); },
        UploadInput{digest, invoiceKeys(invoice)}, sent);
}

}  // namespace cli
