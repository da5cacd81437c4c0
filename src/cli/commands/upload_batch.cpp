// --upload-batch: sends a ZIP file of invoices as one upload job (the facade sends the file
// as it is), waits for its outcome, prints every invoice's status and saves the UPO. With
// --upload-id it waits for a job sent earlier.
#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/invoice_check.hpp"
#include "cli/jobs/invoice_keys.hpp"
#include "cli/jobs/upload_job.hpp"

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

UploadJob batchJob(client::BrisvalClient& c) {
    return {journal::JobKind::uploadBatch, [&c](const std::string& uploadId) -> util::Result<UploadOutcome> {
                auto r = c.BoxUploadBatchStatus(uploadId);
                if (!r) return std::unexpected(r.error());
                return UploadOutcome{std::move(r->InvoiceInfo), std::move(r->SessionId), std::move(r->Upo)};
            }};
}

}  // namespace

int uploadBatch(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (!options.uploadId.empty()) return resumeUpload(options, *c, batchJob(*c));
    if (options.inFile.empty()) return fail("input file not specified");
    if (options.check)
        if (auto checked = passesCheck(options.inFile, CheckAs::batch); !checked) return fail(checked.error());

    // A file that cannot be read here is not refused here: the facade opens it again, after
    // the upload id is shown, and reports why it cannot, having sent nothing.
    const auto digest = util::digestFile(options.inFile);
    return sendUpload(
        options, *c, batchJob(*c),
        [&](const std::string& uploadId) { return c->BoxUploadBatchFile(batchRequest(uploadId), options.inFile); },
        UploadInput{digest ? std::optional<util::FileDigest>(*digest) : std::nullopt,
                    digest ? batchKeys(options.inFile) : std::vector<journal::InvoiceKey>{}});
}

}  // namespace cli
