/*
 * Passes the steps of one job to the journal, or records nothing when journal_ is empty. open
 * supplies the journal, begin or resume then stores the job's id, and the later recording calls
 * name the job by that id_, so one of the two has to come first. Recording failures come back to
 * the caller as errors, except in ended, which drops them.
 */
#include "cli/commands/job_log.hpp"

#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

// A missing time and one that cannot be formatted both give nullopt, so a bad date does not stop
// the outcome from being recorded.
std::optional<std::string> rfc3339(const std::optional<util::Timestamp>& t) {
    if (!t) return std::nullopt;
    auto text = util::formatRfc3339(*t);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The values are matched by position, so their order has to follow journal::InvoiceOutcome.
journal::InvoiceOutcome outcomeOf(const client::InvoiceInfo& info) {
    return {info.Status.Code,     info.Status.Description, info.Status.Details, info.InvoiceNumber,
            info.KsefNumber,      rfc3339(info.AcquisitionDate)};
}

}  // namespace

util::Result<JobLog> JobLog::open() {
    auto opened = journal::Journal::openDefault();
    if (!opened) return std::unexpected(opened.error());
    JobLog log;
    log.journal_ = std::move(*opened);
    return log;
}

util::Status JobLog::begin(journal::Job job) {
    id_ = job.id;
    if (!journal_) return {};
    util::Timestamp now = util::platform::now();
    // Whole seconds only, so that startedAt and startedUnix name the same instant.
    now.nanos = 0;
    job.startedAt = util::formatRfc3339(now).value_or("");
    job.startedUnix = now.unixSeconds;
    return journal_->record(job);
}

util::Status JobLog::resume(journal::Job job) {
    // A job of another machine or of a journal turned off then is known by its id alone; it
    // was taken when the service knows it, which the wait is about to tell.
    job.state = journal::JobState::taken;
    return begin(std::move(job));
}

util::Status JobLog::started(const util::Result<bool>& accepted, const client::BrisvalClient& c,
                             std::string_view refusal) {
    if (accepted && *accepted) return journal_ ? journal_->markTaken(id_) : util::Status{};
    const util::Error err = accepted ? util::Error(std::string(refusal)) : accepted.error();
    if (journal_) {
        // If accepted holds a value here, the service answered with a false flag, so the job was
        // not taken. If it holds an error, the client is asked about its last request, so no other
        // call on c may come between the starting call and this one.
        const bool notTaken = accepted || c.LastRequestNotTaken();
        auto noted = notTaken ? journal_->markNotTaken(id_, err.message()) : journal_->noteError(id_, err.message());
        // A journal failure is returned in place of the call's own error.
        if (!noted) return noted;
    }
    return std::unexpected(err);
}

util::Error JobLog::ended(const util::Error& err) {
    // The error is only the job's note: a journal that cannot take it still shows the job
    // without an outcome, which is what it is.
    if (journal_) (void)journal_->noteError(id_, err.message());
    return err;
}

util::Status JobLog::uploadOutcome(const std::string& sessionId, const std::vector<client::InvoiceInfo>& invoices) {
    if (!journal_) return {};
    std::vector<journal::InvoiceOutcome> outcomes;
    outcomes.reserve(invoices.size());
    for (const auto& info : invoices) outcomes.push_back(outcomeOf(info));
    return journal_->endUpload(id_, sessionId, outcomes);
}

util::Status JobLog::upoSaved(const std::string& path) { return journal_ ? journal_->noteUpoFile(id_, path) : util::Status{}; }

util::Status JobLog::fileSaved(const journal::SavedFile& file) {
    return journal_ ? journal_->saveFile(id_, file) : util::Status{};
}

util::Result<std::optional<journal::SavedFile>> JobLog::savedBefore(const std::string& folder,
                                                                    const std::string& format,
                                                                    const std::string& ksefNumber) {
    // This is a success that holds no file, not an error: without a journal an invoice counts as
    // not saved before.
    if (!journal_) return std::nullopt;
    return journal_->savedFile(folder, format, ksefNumber);
}

util::Status JobLog::downloadEnded(const std::optional<std::string>& error) {
    return journal_ ? journal_->endDownload(id_, error) : util::Status{};
}

}  // namespace cli
