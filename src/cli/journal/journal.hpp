#pragma once
// The local journal: one SQLite file per user that records every job of the service (what was
// sent, when, with which key id, and how it ended) and the files that downloads wrote. Several
// runs may use it at once. Every error names the journal file: "journal <path>: <cause>".
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/journal/invoice_key.hpp"
#include "cli/journal/job.hpp"
#include "cli/journal/sqlite.hpp"
#include "util/error.hpp"

namespace cli::journal {

class Journal {
public:
    // The journal that BRISVAL_JOURNAL names, or the user's own (<state folder>/brisval-cli/
    // journal.sqlite3, its folder made when missing); nothing when BRISVAL_JOURNAL is "off" (in
    // any letter case, blanks around it ignored).
    static util::Result<std::optional<Journal>> openDefault();
    // Opens or creates the journal at path and brings its tables to this program's version.
    static util::Result<Journal> open(const std::string& path);
    // The same for a reader (the history): a journal that is there is opened for reading only,
    // so that one on a read-only medium is read and a damaged one is never written before its
    // damage shows; one of an earlier version is brought up to date first, and a missing one
    // is made as open makes it.
    static util::Result<std::optional<Journal>> openDefaultForReading();

    const std::string& path() const { return path_; }

    // Records a job before its starting request is sent. A job already there (one resumed by
    // its id) is kept as it stands.
    util::Status record(const Job& job);
    // The duplicate keys of the invoices a recorded upload sends.
    util::Status recordKeys(const std::string& id, const std::vector<InvoiceKey>& keys);
    // Records a new upload job and the keys of its invoices unless check refuses it, given the
    // uploads of the same input (sameInput of the job's environment, key id and SHA-256) and
    // those that sent an invoice under one of the keys (sameKeys): the look-up and the record
    // are one write transaction, so no other run records the same input or invoice in between.
    // check's refusal comes back as it is. check may name an earlier job whose id the new one
    // takes (one the service may still hold): that entry is then replaced by the new one. The
    // id under which the job was recorded.
    using InputCheck = std::function<util::Result<std::optional<std::string>>(const std::vector<Job>& sameBytes,
                                                                              const std::vector<KeyMatch>& sameKey)>;
    util::Result<std::string> recordUnless(const Job& job, const std::vector<InvoiceKey>& keys,
                                           const InputCheck& check);
    util::Result<std::optional<Job>> find(const std::string& id);

    // The steps of a job.
    util::Status markTaken(const std::string& id);
    util::Status markNotTaken(const std::string& id, const std::string& error);
    // A job whose starting answer never came and that the service says it does not have.
    util::Status markNotFound(const std::string& id, const std::string& error);
    // Where a download resumed by its id saves its files: its output, format and place.
    util::Status moveDownload(const std::string& id, const Job& to);
    // The error that ended a run of the job; the job's state stays.
    util::Status noteError(const std::string& id, const std::string& error);
    // One more request of the job tried again.
    util::Status countRetry(const std::string& id);
    util::Status endUpload(const std::string& id, const std::string& sessionId,
                           const std::vector<InvoiceStatus>& invoices);
    util::Status noteUpoFile(const std::string& id, const std::string& path);
    util::Status saveFile(const std::string& id, const SavedFile& file);
    // The archive of a download came; error, when given, is what stopped its saving.
    util::Status endDownload(const std::string& id, const std::optional<std::string>& error);

    // The file that a download saved last for the invoice ksefNumber in folder and format.
    util::Result<std::optional<SavedFile>> savedFile(const std::string& folder, const std::string& format,
                                                     const std::string& ksefNumber);

    // Upload jobs of this environment and key id whose input had these bytes, newest first.
    util::Result<std::vector<Job>> sameInput(const std::string& env, const std::string& keyId,
                                             const std::string& sha256);
    // Upload jobs of this environment and key id that sent an invoice under one of keys, newest
    // first, each with the key it matched (one entry per job and key).
    util::Result<std::vector<KeyMatch>> sameKeys(const std::string& env, const std::string& keyId,
                                                 const std::vector<InvoiceKey>& keys);
    // The downloads of kind for this account, subject type, format and place that ended without
    // an error (their whole range saved there), in the order they were started.
    util::Result<std::vector<Job>> savedInto(JobKind kind, const std::string& env, const std::string& keyId,
                                             const std::string& subjectType, const std::string& format,
                                             const std::string& place);
    // Every job started within [fromUnix, toUnix] (either bound may be absent), oldest first;
    // given a profile, only its jobs (its name in any letter case).
    util::Result<std::vector<Job>> list(std::optional<std::int64_t> fromUnix, std::optional<std::int64_t> toUnix,
                                        const std::optional<std::string>& profile = std::nullopt);

private:
    Journal(std::string path, Connection connection) : path_(std::move(path)), db_(std::move(connection)) {}
    util::Error failed(const util::Error& cause) const;
    // done, its error named after the journal.
    util::Status journalNamed(util::Status done) const;
    util::Status chooseJournalMode();
    util::Result<std::int64_t> version();
    util::Status migrate();
    util::Status setState(const std::string& id, JobState state, const std::optional<std::string>& error);
    util::Result<std::vector<Job>> jobs(std::string_view where, const std::vector<std::optional<std::string>>& values);
    util::Status loadInvoices(Job& job);

    std::string path_;
    Connection db_;
};

}  // namespace cli::journal
