#pragma once
// The journal as the job commands use it: each step of a job is recorded when the journal is
// on, and nothing is recorded when the user turned it off (BRISVAL_JOURNAL=off).
#include <optional>
#include <string>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/jobs/retry.hpp"
#include "cli/journal/journal.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"

namespace cli {

// A job of kind under id for the account of options (its environment and key id); the
// journal's entry before anything else is known of it.
journal::Job newJob(const Options& options, journal::JobKind kind, const std::string& id);

class JobLog;
// The retries of options for the requests of the job that log records, each counted there.
RetryPlan jobRetryPlan(const Options& options, JobLog& log);

class JobLog {
public:
    // The user's journal; an error (naming the journal file) stops the command before it sends.
    static util::Result<JobLog> open();

    journal::Journal* journal() { return journal_ ? &*journal_ : nullptr; }

    // A new job, before its starting request goes out, with the duplicate keys of the invoices
    // it sends; the time is now, in the local zone.
    util::Status begin(journal::Job job, const std::vector<journal::InvoiceKey>& keys = {});
    // A new upload, recorded only when the guard against sending its input (or one of its
    // invoices, by keys) twice lets it go: the look-up and the record are one step, so that of
    // runs started together with one file or invoice only one sends. The id it goes under: its own, or that of an earlier upload of the
    // file that the service may still be taking (send_guard.hpp). Errors: the guard's refusal,
    // or the journal's.
    util::Result<std::string> beginUnlessSent(journal::Job job, const std::vector<journal::InvoiceKey>& keys);
    // A job started earlier (a resumed id): its entry, or a new one when this journal has none.
    // An entry of another kind, environment or key id is refused, before anything is sent, with
    // an error that names the command and environment of the id. A resumed download records
    // the folder (or file) and format it saves into now.
    util::Status resume(journal::Job job);
    // How the starting call went (accepted: the service's Result flag, or the last error), and
    // whether the service took the job (client/taken.hpp, and the retries of job_start.hpp):
    // taken, not taken, or still unknown. Errors: the call's own, refusal for a false Result
    // flag, or the journal's, whose cause then says that the request was sent and how the job
    // is finished (by its id) or why it was not taken.
    util::Status started(const util::Result<bool>& accepted, client::Taken taken, std::string_view refusal);
    // One more request of the job tried again.
    void retried();
    // The error that ends this run of the job, returned for the caller to report. A resumed job
    // that was recorded as still being sent, and that the service says it does not have
    // (client::noSuchJob), is recorded as not sent, and the error says so; the next upload of
    // its file goes under its id again.
    util::Error ended(const util::Error& err, const client::BrisvalClient& c);
    util::Status uploadOutcome(const std::string& sessionId, const std::vector<client::InvoiceInfo>& invoices);
    util::Status upoSaved(const std::string& path);
    util::Status fileSaved(const journal::SavedFile& file);
    // The file an earlier download saved for the invoice in folder and format; none without a
    // journal.
    util::Result<std::optional<journal::SavedFile>> savedBefore(const std::string& folder, const std::string& format,
                                                                const std::string& ksefNumber);
    util::Status downloadEnded(const std::optional<std::string>& error);

private:
    // The time of the run, the id and kind kept for the steps after.
    journal::Job stamped(journal::Job job);
    // The journal's failure to record how the starting call went, which went out all the same.
    util::Error unrecorded(const util::Error& journalError, client::Taken taken, const util::Error& refusal) const;

    std::optional<journal::Journal> journal_;
    std::string id_;
    bool resumedSending_ = false;  // a resumed job whose starting call's answer never came
    journal::JobKind kind_ = journal::JobKind::uploadInvoice;
};

}  // namespace cli
