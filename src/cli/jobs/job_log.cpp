/*
 * Keeps a job's journal entry in step with what the service answered. A begin or resume comes
 * first, since it stores the id and kind that the later steps write under; the outcome of the
 * starting call follows, then retries, saved files and the end. With no journal the recording
 * steps succeed without doing anything, so callers need no check of their own.
 */
#include "cli/jobs/job_log.hpp"

#include <fmt/format.h>

#include "cli/common/new_client.hpp"
#include "cli/jobs/send_guard.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

// An absent time and one that cannot be formatted both become nullopt, so neither fails the
// recording of an outcome.
std::optional<std::string> rfc3339(const std::optional<util::Timestamp>& t) {
    if (!t) return std::nullopt;
    auto text = util::formatRfc3339(*t);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

journal::InvoiceStatus outcomeOf(const client::InvoiceInfo& info) {
    return {info.Status.Code,   info.Status.Description, info.Status.Details,
            info.InvoiceNumber, info.KsefNumber,         rfc3339(info.AcquisitionDate)};
}

// Ok when the resume (job) is of the kind, environment and key id of the journal's entry for
// its id; else the error that says where the id belongs.
util::Status sameJob(const journal::Job& known, const journal::Job& job) {
    // The profile is not compared, only named in the error: the same kind, environment and key id
    // may resume the job under another profile or none.
    if (known.kind == job.kind && known.env == job.env && known.keyId == job.keyId) return {};
    const std::string command = fmt::format("--{}", nameOf(known.kind));
    const std::string where =
        fmt::format("the id {} belongs to {} --env {} with key id {}{}", known.id, command, known.env, known.keyId,
                    known.profile ? " (profile " + *known.profile + ")" : "");
    // Tested before the switch is chosen, because a metadata download has no resume command to
    // suggest.
    if (known.kind == journal::JobKind::downloadMetadata)
        return util::failure(where + ", which leaves no job in the service to resume, so nothing was sent");
    const std::string_view idSwitch = isDownload(known.kind) ? "--download-id" : "--upload-id";
    return util::failure(fmt::format("{}, so nothing was sent: resume it with {} --env {} {} {} and that key id", where,
                                     command, known.env, idSwitch, known.id));
}

// Why a resumed job that the service does not have is recorded as not sent.
util::Error notFound(const util::Error& err, journal::JobKind kind) {
    return util::Error::withCause(
        err.message(),
        util::Error(isDownload(kind) ? "the service has no job of this id: its starting request never reached the "
                                       "service, so the journal records it as not sent"
                                     : "the service has no job of this id, so the journal records it as not sent; the "
                                       "file's next upload goes under the same id, which a service that took it "
                                       "after all refuses"));
}

}  // namespace

journal::Job newJob(const Options& options, journal::JobKind kind, const std::string& id) {
    journal::Job job;
    job.id = id;
    job.kind = kind;
    job.env = options.env;
    job.keyId = keyIdOf(options);
    if (!options.profile.empty()) job.profile = options.profile;
    return job;
}

// The plan's callback refers to log, so log must outlive every use of the plan.
RetryPlan jobRetryPlan(const Options& options, JobLog& log) {
    RetryPlan plan = retryPlan(options);
    plan.counted = [&log] { log.retried(); };
    return plan;
}

util::Result<JobLog> JobLog::open() {
    auto opened = journal::Journal::openDefault();
    if (!opened) return std::unexpected(opened.error());
    JobLog log;
    // The opened value may hold no journal; journal_ then stays empty, and that is what every
    // later step tests.
    log.journal_ = std::move(*opened);
    return log;
}

// Runs even without a journal, because the id and kind are also needed for later messages and for
// the id that beginUnlessSent returns.
journal::Job JobLog::stamped(journal::Job job) {
    id_ = job.id;
    kind_ = job.kind;
    util::Timestamp now = util::platform::now();
    // Dropping the fraction makes the text and the Unix number name the same second: a start at
    // 12:00:00.75 is kept as 12:00:00 in both.
    now.nanos = 0;
    job.startedAt = util::formatRfc3339(now).value_or("");
    job.startedUnix = now.unixSeconds;
    return job;
}

util::Status JobLog::begin(journal::Job job, const std::vector<journal::InvoiceKey>& keys) {
    job = stamped(std::move(job));
    if (!journal_) return {};
    // The job goes in before its keys. If the keys then fail, the caller gets an error although
    // the job's entry has already been recorded.
    if (auto recorded = journal_->record(job); !recorded) return recorded;
    return journal_->recordKeys(job.id, keys);
}

util::Result<std::string> JobLog::beginUnlessSent(journal::Job job, const std::vector<journal::InvoiceKey>& keys) {
    job = stamped(std::move(job));
    // Without a journal there are no earlier uploads to compare with, so the guard is not run and
    // the upload goes under its own id.
    if (!journal_) return id_;
    auto recorded = recordUnlessSentBefore(*journal_, job, keys);
    // The guard may answer with an earlier upload's id. Later steps must write to that entry, so
    // it replaces the id that stamped stored.
    if (recorded) id_ = *recorded;
    return recorded;
}

util::Status JobLog::resume(journal::Job job) {
    kind_ = job.kind;
    if (journal_) {
        auto known = journal_->find(job.id);
        if (!known) return std::unexpected(known.error());
        if (*known) {
            if (auto same = sameJob(**known, job); !same) return same;
            // Read from the old entry now, since begin below records the job as taken. ended needs
            // to know that the start was still unanswered.
            resumedSending_ = (*known)->state == journal::JobState::sending;
            if (isDownload(job.kind))
                if (auto moved = journal_->moveDownload(job.id, job); !moved) return moved;
        }
    }
    // A job of another machine or of a journal turned off then is known by its id alone; it
    // was taken when the service knows it, which the wait is about to tell.
    job.state = journal::JobState::taken;
    return begin(std::move(job));
}

// The journal's failure is the message and the fate of the request its cause, so the user sees
// both. The refusal is read only when the job was not taken; otherwise the cause names the id to
// resume by.
util::Error JobLog::unrecorded(const util::Error& journalError, client::Taken taken, const util::Error& refusal) const {
    const std::string_view byId = kind_ == journal::JobKind::downloadInvoices ? "--download-id" : "--upload-id";
    const std::string cause =
        taken == client::Taken::no
            ? "the request was sent, and the service did not take the job: " + refusal.message()
            : fmt::format("the request was sent, and the service {} the job; {} {} finishes it",
                          taken == client::Taken::yes ? "took" : "may have taken", byId, id_);
    return util::Error::withCause(journalError.message(), util::Error(cause));
}

util::Status JobLog::started(const util::Result<bool>& accepted, client::Taken taken, std::string_view refusal) {
    // taken alone decides success; accepted is not looked at here. The empty error passed below is
    // never shown, because unrecorded uses it only for Taken::no.
    if (taken == client::Taken::yes) {
        if (!journal_) return {};
        auto marked = journal_->markTaken(id_);
        if (!marked) return std::unexpected(unrecorded(marked.error(), taken, util::Error(std::string())));
        return marked;
    }
    // accepted holds a value here only when the service answered without taking the job for
    // certain, so refusal supplies the text. For example, a false flag with Taken::no and the
    // refusal "rejected" marks the job not taken with "rejected" and returns that same error.
    util::Error err = accepted ? util::Error(std::string(refusal)) : accepted.error();
    // A success without a record of the operation (an empty body, JSON null) is no refusal.
    if (accepted && taken == client::Taken::unknown)
        err = util::Error::withCause(err.message(), util::Error("the answer held no record, so the service may have "
                                                                "taken the job"));
    if (journal_) {
        // Only a certain no closes the entry as not taken. An unknown start just gets a note,
        // which leaves the job open to be resumed by its id.
        auto noted = taken == client::Taken::no ? journal_->markNotTaken(id_, err.message())
                                                : journal_->noteError(id_, err.message());
        if (!noted) return std::unexpected(unrecorded(noted.error(), taken, err));
    }
    return std::unexpected(err);
}

// The count is only a note: a journal that cannot take it must not end a job that is going well.
void JobLog::retried() {
    if (journal_) (void)journal_->countRetry(id_);
}

util::Error JobLog::ended(const util::Error& err, const client::BrisvalClient& c) {
    // Depends on the client's last call still being the one that failed, so ended must run before
    // any other request on that client. Without the resumed "sending" state, a missing job is only
    // noted as an ordinary error.
    if (journal_ && resumedSending_ && client::noSuchJob(c.LastCallEnding())) {
        if (auto noted = journal_->markNotFound(id_, err.message()); !noted) return noted.error();
        return notFound(err, kind_);
    }
    // The error is only the job's note: a journal that cannot take it still shows the job
    // without an outcome, which is what it is.
    if (journal_) (void)journal_->noteError(id_, err.message());
    return err;
}

// Outcomes are stored in the order the service listed the invoices; an empty list still ends the
// upload.
util::Status JobLog::uploadOutcome(const std::string& sessionId, const std::vector<client::InvoiceInfo>& invoices) {
    if (!journal_) return {};
    std::vector<journal::InvoiceStatus> outcomes;
    outcomes.reserve(invoices.size());
    for (const auto& info : invoices) outcomes.push_back(outcomeOf(info));
    return journal_->endUpload(id_, sessionId, outcomes);
}

util::Status JobLog::upoSaved(const std::string& path) {
    return journal_ ? journal_->noteUpoFile(id_, path) : util::Status{};
}

util::Status JobLog::fileSaved(const journal::SavedFile& file) {
    return journal_ ? journal_->saveFile(id_, file) : util::Status{};
}

util::Result<std::optional<journal::SavedFile>> JobLog::savedBefore(const std::string& folder,
                                                                    const std::string& format,
                                                                    const std::string& ksefNumber) {
    // Gives the same answer as for an invoice never saved, so with the journal off a caller cannot
    // tell the two apart.
    if (!journal_) return std::nullopt;
    return journal_->savedFile(folder, format, ksefNumber);
}

util::Status JobLog::downloadEnded(const std::optional<std::string>& error) {
    return journal_ ? journal_->endDownload(id_, error) : util::Status{};
}

}  // namespace cli
