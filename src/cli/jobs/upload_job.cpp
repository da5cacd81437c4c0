#include "cli/jobs/upload_job.hpp"

#include "cli/common/console.hpp"
#include "cli/jobs/invoice_status_lines.hpp"
#include "cli/jobs/job_log.hpp"
#include "cli/jobs/job_start.hpp"
#include "cli/jobs/run_report.hpp"
#include "cli/jobs/wait_for_result.hpp"
#include "util/file.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

// The job's id on the console, and its kind and id in the run's report.
void shownId(const UploadJob& job, const std::string& uploadId) {
    msg("Upload id:    {}", uploadId);
    if (RunReport* report = runReport()) report->job(job.kind, uploadId);
}

journal::Job jobEntry(const Options& options, const UploadJob& job, const std::string& uploadId) {
    journal::Job entry = newJob(options, job.kind, uploadId);
    if (!options.outFile.empty()) entry.output = options.outFile;
    return entry;
}

// Saves the UPO (Base64 in the answer) to outFile when the service sent one and a file was
// named.
util::Status saveUpo(const std::optional<std::string>& upo, const std::string& outFile, JobLog& log) {
    if (!upo || outFile.empty()) return {};
    auto bytes = b64d(*upo);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = util::writeFile(outFile, *bytes, 0644); !written) return written;
    if (RunReport* report = runReport()) report->fileWritten(outFile, *bytes);
    msg("UPO saved to: {}", outFile);
    return log.upoSaved(outFile);
}

// From the wait on: the progress line, the outcome into the journal, the invoice lines, the
// session line, the UPO file and "Done".
int waitAndFinish(const Options& options, const client::BrisvalClient& c, const UploadJob& job, JobLog& log,
                  const std::string& uploadId) {
    RetryPlan plan = jobRetryPlan(options, log);
    plan.notice = interrupting(std::string(kWaitingLine));
    const auto outcome = waitForResult<UploadOutcome>(
        options, [&] { return retrying(plan, endingsOf(c), [&] { return job.poll(uploadId); }); });
    if (!outcome) return fail(log.ended(outcome.error(), c));
    if (auto recorded = log.uploadOutcome(outcome->sessionId, outcome->invoices); !recorded)
        return fail(recorded.error());

    for (const auto& info : outcome->invoices) printInvoiceInfo(info);
    msg("Session id:   {}", outcome->sessionId);
    if (RunReport* report = runReport()) report->session(outcome->sessionId);
    if (auto saved = saveUpo(outcome->upo, options.outFile, log); !saved) return fail(saved.error());
    msg("Done");
    return 0;
}

}  // namespace

int sendUpload(Options& options, client::BrisvalClient& c, const UploadJob& job, const StartUpload& start,
               const std::optional<util::FileDigest>& input) {
    auto log = JobLog::open();
    if (!log) return fail(log.error());

    journal::Job entry = jobEntry(options, job, util::newUuidV4());
    entry.inputPath = options.inFile;
    if (input) {
        entry.inputSize = static_cast<std::int64_t>(input->size);
        entry.inputSha256 = input->sha256;
    }
    // The guard's refusal comes before the id is shown: nothing of this run goes anywhere. The
    // guard may give the upload the id of an earlier one of the file.
    std::string uploadId = entry.id;
    if (input && !options.resend) {
        auto begun = log->beginUnlessSent(std::move(entry));
        if (!begun) return fail(begun.error());
        uploadId = *begun;
    } else if (auto begun = log->begin(std::move(entry)); !begun) {
        return fail(begun.error());
    }
    shownId(job, uploadId);
    const StartEnding begun = startJob(
        jobRetryPlan(options, *log), c, [&] { return start(uploadId); }, [&] { return question(job.poll(uploadId)); });
    if (auto taken = log->started(begun.accepted, begun.taken, "upload was not accepted by the service"); !taken)
        return fail(taken.error());
    return waitAndFinish(options, c, job, *log, uploadId);
}

int resumeUpload(Options& options, client::BrisvalClient& c, const UploadJob& job) {
    auto log = JobLog::open();
    if (!log) return fail(log.error());
    if (auto known = log->resume(jobEntry(options, job, options.uploadId)); !known) return fail(known.error());
    shownId(job, options.uploadId);
    return waitAndFinish(options, c, job, *log, options.uploadId);
}

}  // namespace cli
