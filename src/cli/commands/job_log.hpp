#pragma once
// The journal as the job commands use it: each step of a job is recorded when the journal is
// on, and nothing is recorded when the user turned it off (BRISVAL_JOURNAL=off).
#include <optional>
#include <string>
#include <vector>

#include "cli/journal/journal.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"

namespace cli {

class JobLog {
public:
    // The user's journal; an error (naming the journal file) stops the command before it sends.
    static util::Result<JobLog> open();

    journal::Journal* journal() { return journal_ ? &*journal_ : nullptr; }

    // A new job, before its starting request goes out; the time is now, in the local zone.
    util::Status begin(journal::Job job);
    // A job started earlier (a resumed id): its entry, or a new one when this journal has none.
    util::Status resume(journal::Job job);
    // How the starting call went (accepted: the service's Result flag). A call refused by the
    // service, or failed before anything reached it, leaves a job that was not taken; one whose
    // answer was lost leaves a job whose outcome is unknown. Errors: the call's own, refusal
    // for a false Result flag, or the journal's.
    util::Status started(const util::Result<bool>& accepted, const client::BrisvalClient& c, std::string_view refusal);
    // The error that ends this run of the job; err is returned for the caller to report.
    util::Error ended(const util::Error& err);
    util::Status uploadOutcome(const std::string& sessionId, const std::vector<client::InvoiceInfo>& invoices);
    util::Status upoSaved(const std::string& path);
    util::Status fileSaved(const journal::SavedFile& file);
    // The file an earlier download saved for the invoice in folder and format; none without a
    // journal.
    util::Result<std::optional<journal::SavedFile>> savedBefore(const std::string& folder, const std::string& format,
                                                                const std::string& ksefNumber);
    util::Status downloadEnded(const std::optional<std::string>& error);

private:
    std::optional<journal::Journal> journal_;
    std::string id_;
};

}  // namespace cli
