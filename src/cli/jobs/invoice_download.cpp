/*
 * Fetches an invoice archive into a temporary file, either by ordering a new one or by resuming
 * the download whose id the options give. An order is written to the journal, then sent, then
 * noted as started, and a failure at any of these steps ends the job. Both ways then join in the
 * same wait, which asks for the result by id.
 */
#include "cli/jobs/invoice_download.hpp"

#include <utility>

#include "cli/common/console.hpp"
#include "cli/jobs/job_start.hpp"
#include "cli/jobs/run_report.hpp"
#include "cli/jobs/wait_for_result.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

// The job's id on the console, and its kind and id in the run's report.
void shownId(const std::string& downloadId) {
    msg("Invoices download id: {}", downloadId);
    if (RunReport* report = runReport()) report->job(journal::JobKind::downloadInvoices, downloadId);
}

// Holds what a new order and a resumed job have in common; orderArchive adds the date range and
// the subject type.
journal::Job jobEntry(const Download& d, const std::string& downloadId) {
    journal::Job entry = newJob(d.options, journal::JobKind::downloadInvoices, downloadId);
    entry.output = d.options.outDir;
    entry.format = std::string(nameOf(d.options.format));
    entry.place = d.folder;
    return entry;
}

// Orders the archive; the job is in the journal before the order goes out.
util::Result<std::string> orderArchive(const Download& d) {
    const Options& options = d.options;
    // The id is made here and not taken from a reply, so the journal can hold it before anything
    // is sent.
    const std::string downloadId = util::newUuidV4();
    shownId(downloadId);

    journal::Job entry = jobEntry(d, downloadId);
    // A time that cannot be formatted is journaled as empty text and does not stop the order.
    entry.rangeFrom = util::formatRfc3339(options.rangeFrom).value_or("");
    entry.rangeTo = util::formatRfc3339(options.rangeTo).value_or("");
    entry.subjectType = options.subjectType;
    if (auto begun = d.log.begin(std::move(entry)); !begun) return std::unexpected(begun.error());

    client::BoxDownloadInvoicesRequest request;
    request.DownloadId = downloadId;
    request.Notify = false;
    request.SubjectType = options.subjectType;
    request.Range.From = options.rangeFrom;
    request.Range.To = options.rangeTo;
    msg("Sending download request");
    // The order and the question about it carry the same id, so the answer to the question
    // concerns this very order.
    const StartEnding begun = startJob(
        jobRetryPlan(options, d.log), d.c, [&] { return d.c.BoxDownloadInvoices(request); },
        [&] { return question(d.c.BoxDownloadInvoicesResult(downloadId)); });
    if (auto taken = d.log.started(begun.accepted, begun.taken, "the service did not accept the download request");
        !taken)
        return std::unexpected(taken.error());
    msg("Download request sent");
    return downloadId;
}

}  // namespace

util::Result<util::TempFile> fetchArchive(const Download& d) {
    std::string downloadId = d.options.downloadId;
    if (downloadId.empty()) {
        auto ordered = orderArchive(d);
        if (!ordered) return std::unexpected(ordered.error());
        downloadId = std::move(*ordered);
    } else {
        // The journal must accept the resumption before the id is shown or the service is asked.
        if (auto known = d.log.resume(jobEntry(d, downloadId)); !known) return std::unexpected(known.error());
        shownId(downloadId);
    }
    RetryPlan plan = jobRetryPlan(d.options, d.log);
    plan.notice = interrupting(std::string(kWaitingLine));
    // There are two layers: retrying wraps a single question to the service, and waitForResult
    // wraps that retried question as a whole.
    auto archive = waitForResult<util::TempFile>(d.options, [&] {
        return retrying(plan, endingsOf(d.c), [&] { return d.c.BoxDownloadInvoicesResult(downloadId); });
    });
    // A failure passes through the journal on its way out. Success records nothing here, since the
    // archive still has to be saved.
    if (!archive) return std::unexpected(d.log.ended(archive.error(), d.c));
    return archive;
}

// The path is resolved before the key is made, so that a relative and an absolute spelling of one
// folder can give the same key.
std::string folderKey(const std::string& outDir) {
    return util::platform::samePathKey(util::platform::resolvedPath(outDir));
}

}  // namespace cli
