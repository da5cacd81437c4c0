#include "cli/jobs/upload_job.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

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

// The UPO's file can be written: a file beside it can be made (and is let go of at once), as
// the run's report is checked. Checked before anything is sent, so that an accepted invoice
// never ends in a run that looks failed for want of a folder.
util::Status upoWritable(const std::string& outFile) {
    if (outFile.empty()) return {};
    auto writer = util::WholeFileWriter::open(outFile, 0644);
    if (!writer) return std::unexpected(writer.error());
    return {};
}

// The UPO of a finished job could not be saved: the error as it is, with a cause that says
// what the service holds and how to fetch the UPO again.
util::Error upoNotSaved(const util::Error& error, const std::vector<client::InvoiceInfo>& invoices,
                        const std::string& uploadId) {
    std::vector<std::string> numbers;
    for (const auto& info : invoices)
        if (info.KsefNumber && !info.KsefNumber->empty()) numbers.push_back(*info.KsefNumber);
    std::string held = numbers.empty() ? std::string("the service finished the upload")
                       : numbers.size() == 1
                           ? fmt::format("the invoice was accepted (KSeF number {})", numbers[0])
                           : fmt::format("the invoices were accepted (KSeF numbers {})", fmt::join(numbers, ", "));
    std::string cause = fmt::format("{}; --upload-id {} fetches the UPO again", held, uploadId);
    if (const util::Error* unshown = error.unshownCause()) cause = unshown->message() + "; " + cause;
    return util::Error::withCause(error.message(), util::Error(std::move(cause)));
}

// From the wait on: the progress line, the outcome into the journal, the invoice lines, the
// session line, the UPO file and "Done".
int waitAndFinish(const Options& options, const client::BrisvalClient& c, const UploadJob& job, JobLog& log,
                  const std::string& uploadId, SentUpload* sent = nullptr) {
    RetryPlan plan = jobRetryPlan(options, log);
    plan.notice = interrupting(std::string(kWaitingLine));
    const auto outcome = waitForResult<UploadOutcome>(
        options, [&] { return retrying(plan, endingsOf(c), [&] { return job.poll(uploadId); }); });
    if (!outcome) return fail(log.ended(outcome.error(), c));
    if (sent) sent->outcome = *outcome;
    if (auto recorded = log.uploadOutcome(outcome->sessionId, outcome->invoices); !recorded)
        return fail(recorded.error());

    for (const auto& info : outcome->invoices) printInvoiceInfo(info);
    msg("Session id:   {}", outcome->sessionId);
    if (RunReport* report = runReport()) report->session(outcome->sessionId);
    if (auto saved = saveUpo(outcome->upo, options.outFile, log); !saved)
        return fail(upoNotSaved(saved.error(), outcome->invoices, uploadId));
    msg("Done");
    return 0;
}

}  // namespace

int sendUpload(Options& options, client::BrisvalClient& c, const UploadJob& job, const StartUpload& start,
               const UploadInput& input, SentUpload* sent) {
    if (auto writable = upoWritable(options.outFile); !writable) return fail(writable.error());
    auto log = JobLog::open();
    if (!log) return fail(log.error());

    journal::Job entry = jobEntry(options, job, util::newUuidV4());
    entry.inputPath = options.inFile;
    if (input.digest) {
        entry.inputSize = static_cast<std::int64_t>(input.digest->size);
        entry.inputSha256 = input.digest->sha256;
    }
    // The guard's refusal comes before the id is shown: nothing of this run goes anywhere. The
    // guard may give the upload the id of an earlier one of the file.
    std::string uploadId = entry.id;
    if (input.digest && !options.resend) {
        auto begun = log->beginUnlessSent(std::move(entry), input.keys);
        if (!begun) return fail(begun.error());
        uploadId = *begun;
    } else if (auto begun = log->begin(std::move(entry), input.keys); !begun) {
        return fail(begun.error());
    }
    shownId(job, uploadId);
    if (sent) sent->id = uploadId;
    const StartEnding begun = startJob(
        jobRetryPlan(options, *log), c, [&] { return start(uploadId); }, [&] { return question(job.poll(uploadId)); });
    if (auto taken = log->started(begun.accepted, begun.taken, "upload was not accepted by the service"); !taken)
        return fail(taken.error());
    return waitAndFinish(options, c, job, *log, uploadId, sent);
}

int resumeUpload(Options& options, client::BrisvalClient& c, const UploadJob& job) {
    if (auto writable = upoWritable(options.outFile); !writable) return fail(writable.error());
    auto log = JobLog::open();
    if (!log) return fail(log.error());
    if (auto known = log->resume(jobEntry(options, job, options.uploadId)); !known) return fail(known.error());
    shownId(job, options.uploadId);
    return waitAndFinish(options, c, job, *log, options.uploadId);
}

}  // namespace cli
