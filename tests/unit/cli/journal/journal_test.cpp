/*
 * Drives the journal through its public calls on a fresh SQLite file in a scratch folder and
 * checks what can be read back. A job is recorded first, then moved on by id with calls such as
 * markTaken, endUpload and endDownload, and read again with find, list or sameInput, from whose
 * jobs outcomeOf derives a verdict. Some tests go round the journal and open its file with plain
 * SQLite, to plant a version or to read rows as another program would. Others fork processes that
 * write one file at once and report to the parent by exit code alone.
 */
#include "cli/journal/journal.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/journal/schema.hpp"
#include "testkit/scratch_dir.hpp"

namespace cli::journal {
namespace {

// Gives a job whose state is left at its default, which the tests below see stored as sending. Two
// jobs made here differ only in the arguments, so a test of order has to change startedUnix
// itself.
Job uploadJob(const std::string& id, const std::string& sha = "aa", const std::string& keyId = "key-1") {
    Job job;
    job.id = id;
    job.kind = JobKind::uploadInvoice;
    job.startedAt = "2026-12-17T10:00:00+01:00";
    // The same instant as startedAt: 10:00 at +01:00 is 09:00 UTC, which is 20804 days and 32400
    // seconds after the epoch.
    job.startedUnix = 1'797'498'000;
    job.env = "prod";
    job.keyId = keyId;
    job.inputPath = "/in/fv.xml";
    job.inputSize = 2075;
    job.inputSha256 = sha;
    job.output = "upo.xml";
    return job;
}

// Any code but 200 gets the text of a rejection, even 100 and 150, which the outcome cases expect
// to be unknown: a verdict taken from the text instead of the code would fail there. An empty ksef
// leaves ksefNumber at its default.
InvoiceStatus invoice(std::int32_t code, std::string ksef = {}) {
    InvoiceStatus i;
    i.statusCode = code;
    i.statusDescription = code == 200 ? "Invoice accepted" : "Invoice rejected";
    if (!ksef.empty()) i.ksefNumber = std::move(ksef);
    return i;
}

// Runs SQL on the journal file as another program (the sqlite3 shell, say) would.
void rawSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // An ASSERT in a helper returns from the helper only; the calling test goes on to its next
    // line.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    // SQLite sets message only when it fails, so null must be replaced before it is streamed. The
    // text is SQLite's allocation, hence sqlite3_free, which does nothing on null.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

TEST(Journal, KeepsAJobFromItsStartToItsOutcome) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    ASSERT_TRUE(journal->record(uploadJob("id-1")));
    ASSERT_TRUE(journal->markTaken("id-1"));
    ASSERT_TRUE(journal->noteError("id-1", "timeout"));
    // The second invoice has no KSeF number and a code other than 200, so the order and the fields
    // of both can be told apart when read back.
    ASSERT_TRUE(journal->endUpload("id-1", "session-1", {invoice(200, "K1"), invoice(450)}));
    ASSERT_TRUE(journal->noteUpoFile("id-1", "upo.xml"));

    auto found = journal->find("id-1");
    // Two questions in one: found says that the look-up worked, *found that there is an entry with
    // this id.
    ASSERT_TRUE(found && *found);
    const Job& job = **found;
    EXPECT_EQ(job.kind, JobKind::uploadInvoice);
    EXPECT_EQ(job.startedAt, "2026-12-17T10:00:00+01:00");
    EXPECT_EQ(job.inputPath, "/in/fv.xml");
    EXPECT_EQ(job.inputSize, 2075);
    EXPECT_EQ(job.state, JobState::ended);
    EXPECT_EQ(job.sessionId, "session-1");
    EXPECT_EQ(job.upoFile, "upo.xml");
    EXPECT_EQ(job.error, std::nullopt);  // the outcome came: the wait's error is history
    ASSERT_EQ(job.invoices.size(), 2u);
    EXPECT_EQ(job.invoices[0].ksefNumber, "K1");
    EXPECT_EQ(job.invoices[1].statusCode, 450);
    EXPECT_TRUE(job.endedAt.has_value());

    // A resumed job ends again: its invoices are replaced, not doubled.
    ASSERT_TRUE(journal->endUpload("id-1", "session-1", {invoice(200, "K1")}));
    EXPECT_EQ((*journal->find("id-1"))->invoices.size(), 1u);
    // An unknown id is no error: the result holds a value, and that value is an empty optional.
    EXPECT_EQ(*journal->find("nope"), std::nullopt);
}

TEST(Journal, RecordingAKnownIdKeepsItsEntry) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->record(uploadJob("id-1", "first")));
    // Differs from the stored entry in both its hash and its state. Recording it succeeds but
    // changes neither, so a second record cannot move a job on; that takes a call such as
    // markTaken.
    Job again = uploadJob("id-1", "second");
    again.state = JobState::taken;
    ASSERT_TRUE(journal->record(again));
    auto job = **journal->find("id-1");
    EXPECT_EQ(job.inputSha256, "first");
    EXPECT_EQ(job.state, JobState::sending);
}

// Needs no journal file: outcomeOf works on a Job in memory, so each case sets just the four
// fields that vary and leaves the rest at their defaults.
TEST(Journal, OutcomesOfJobs) {
    struct Case {
        const char* name;
        JobKind kind;
        JobState state;
        std::vector<InvoiceStatus> invoices;
        std::optional<std::string> error;
        Outcome expected;
    };
    // For an upload, the codes of its invoices decide once it has ended. Codes 0, 100 and 150 are
    // still open, and one open invoice makes the whole job unknown, so 200 with 150 is unknown
    // while 200 with 440 is partAccepted. The neighbours 101, 149, 151, 199 and 201 count as
    // rejections, which pins the open codes as single values and not a range. An ended batch with
    // no invoices is unknown too, but an ended download has none by nature and is judged by its
    // error alone.
    const std::vector<Case> cases{
        {"sending", JobKind::uploadInvoice, JobState::sending, {}, std::nullopt, Outcome::unknown},
        {"taken, wait failed", JobKind::uploadBatch, JobState::taken, {}, "timeout", Outcome::unknown},
        {"not taken", JobKind::uploadInvoice, JobState::notTaken, {}, "refused", Outcome::notSent},
        {"one accepted", JobKind::uploadInvoice, JobState::ended, {invoice(200, "K")}, std::nullopt, Outcome::accepted},
        {"one rejected", JobKind::uploadInvoice, JobState::ended, {invoice(440)}, std::nullopt, Outcome::rejected},
        {"batch all accepted",
         JobKind::uploadBatch,
         JobState::ended,
         {invoice(200), invoice(200)},
         std::nullopt,
         Outcome::accepted},
        {"batch part",
         JobKind::uploadBatch,
         JobState::ended,
         {invoice(200), invoice(440)},
         std::nullopt,
         Outcome::partAccepted},
        {"batch without invoices", JobKind::uploadBatch, JobState::ended, {}, std::nullopt, Outcome::unknown},
        {"invoice started (100)",
         JobKind::uploadInvoice,
         JobState::ended,
         {invoice(100)},
         std::nullopt,
         Outcome::unknown},
        {"invoice in progress (150)",
         JobKind::uploadInvoice,
         JobState::ended,
         {invoice(150)},
         std::nullopt,
         Outcome::unknown},
        {"invoice without a status",
         JobKind::uploadInvoice,
         JobState::ended,
         {invoice(0)},
         std::nullopt,
         Outcome::unknown},
        {"batch accepted and in progress",
         JobKind::uploadBatch,
         JobState::ended,
         {invoice(200), invoice(150)},
         std::nullopt,
         Outcome::unknown},
        {"batch rejected and started",
         JobKind::uploadBatch,
         JobState::ended,
         {invoice(440), invoice(100)},
         std::nullopt,
         Outcome::unknown},
        {"batch with statuses near the open ones",
         JobKind::uploadBatch,
         JobState::ended,
         {invoice(101), invoice(149), invoice(151), invoice(199), invoice(201)},
         std::nullopt,
         Outcome::rejected},
        {"download saved", JobKind::downloadInvoices, JobState::ended, {}, std::nullopt, Outcome::downloaded},
        {"download failed", JobKind::downloadInvoices, JobState::ended, {}, "no invoices found", Outcome::failed},
    };
    for (const auto& c : cases) {
        Job job;
        job.kind = c.kind;
        job.state = c.state;
        job.invoices = c.invoices;
        job.error = c.error;
        EXPECT_EQ(outcomeOf(job), c.expected) << c.name;
    }
}

TEST(Journal, FindsUploadsOfTheSameBytesForTheSameKeyIdAndEnvironment) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal);
    Job older = uploadJob("older", "same");
    Job newer = uploadJob("newer", "same");
    // uploadJob gives both the same start, so without this minute nothing would settle which one
    // comes first.
    newer.startedUnix += 60;
    // This job and the next two each differ from the wanted ones in a single field, so leaving any
    // one of the three conditions out of the look-up would bring in an extra match.
    Job otherKey = uploadJob("other-key", "same", "key-2");
    Job otherEnv = uploadJob("other-env", "same");
    otherEnv.env = "test";
    Job otherBytes = uploadJob("other-bytes", "different");
    for (const Job& j : {older, newer, otherKey, otherEnv, otherBytes}) ASSERT_TRUE(journal->record(j));

    auto same = journal->sameInput("prod", "key-1", "same");
    ASSERT_TRUE(same);
    // An ASSERT and not an EXPECT, because the lines below index into the list.
    ASSERT_EQ(same->size(), 2u);
    // Newest first, the reverse of what list gives; a check handed such jobs finds the latest at
    // the front.
    EXPECT_EQ((*same)[0].id, "newer");
    EXPECT_EQ((*same)[1].id, "older");
}

TEST(Journal, ListsJobsOldestFirstWithinTheBounds) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal);
    for (int i = 0; i < 4; ++i) {
        Job job = uploadJob("id-" + std::to_string(i));
        // The starts are 4000, 3000, 2000 and 1000 for id-0 to id-3, so an answer in the order of
        // recording would come out backwards.
        job.startedUnix = 1000 * (4 - i);  // recorded newest first
        ASSERT_TRUE(journal->record(job));
    }
    // An empty bound leaves that side open.
    auto all = journal->list(std::nullopt, std::nullopt);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);
    EXPECT_EQ(all->front().id, "id-3");
    EXPECT_EQ(all->back().id, "id-0");
    // Both bounds are inclusive: id-2 started at exactly 2000 and id-1 at exactly 3000, and both
    // are returned.
    auto some = journal->list(2000, 3000);
    ASSERT_TRUE(some);
    ASSERT_EQ(some->size(), 2u);
    EXPECT_EQ((*some)[0].id, "id-2");
    EXPECT_EQ((*some)[1].id, "id-1");
}

TEST(Journal, CountsTheFilesOfADownload) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal);
    Job job = uploadJob("dl");
    job.kind = JobKind::downloadInvoices;
    ASSERT_TRUE(journal->record(job));
    ASSERT_TRUE(journal->saveFile("dl", {"K1", "/abs/out", "a.pdf", "pdf", 10, "ff"}));
    ASSERT_TRUE(journal->saveFile("dl", {"K2", "/abs/out", "b.pdf", "pdf", 12, "ee"}));
    // The same invoice, folder and format as the first save, but under another name and with other
    // bytes.
    ASSERT_TRUE(journal->saveFile("dl", {"K1", "/abs/out", "a-K1.pdf", "pdf", 11, "dd"}));
    // No error is given, and that is what makes the outcome at the end downloaded and not failed.
    ASSERT_TRUE(journal->endDownload("dl", std::nullopt));
    auto found = **journal->find("dl");
    // Counts saves, not invoices: K1 was saved twice and K2 once, which makes 3.
    EXPECT_EQ(found.savedFiles, 3);
    // The last file saved for an invoice in a folder and format is the one that counts.
    auto last = journal->savedFile("/abs/out", "pdf", "K1");
    ASSERT_TRUE(last && *last);
    EXPECT_EQ((*last)->fileName, "a-K1.pdf");
    EXPECT_EQ((*last)->size, 11u);
    EXPECT_EQ((*last)->sha256, "dd");
    // Changing only the format, or only the folder below, misses the file, so both are part of
    // what a saved file is looked up by. A miss is an empty optional, not an error.
    EXPECT_EQ(*journal->savedFile("/abs/out", "xml", "K1"), std::nullopt);
    EXPECT_EQ(*journal->savedFile("/abs/other", "pdf", "K1"), std::nullopt);
    EXPECT_EQ(outcomeOf(found), Outcome::downloaded);
}

TEST(Journal, AJournalOfANewerProgramIsRefused) {
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    // Makes the file with its tables. The Journal is a temporary and is gone by the end of this
    // statement, before rawSql opens the file.
    ASSERT_TRUE(Journal::open(path));
    // Two versions past this program's last step, whatever that is.
    const std::size_t known = schemaSteps().size();
    // user_version is an integer in the header of a SQLite file. If the program knew 5 steps, the
    // file would now say 7.
    rawSql(path, fmt::format("PRAGMA user_version={}", known + 2));
    auto refused = Journal::open(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              fmt::format("journal {}: made by a newer brisval-cli (journal version {}, this program knows {})", path,
                          known + 2, known));
}

TEST(Journal, EachRetryOfAJobIsCounted) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    Job job;
    job.id = "0a1b2c3d-0000-4000-8000-000000000009";
    job.startedAt = "2026-12-17T10:00:00+01:00";
    job.env = "prod";
    job.keyId = "key-1";
    ASSERT_TRUE(journal->record(job));
    ASSERT_TRUE(journal->countRetry(job.id));
    ASSERT_TRUE(journal->countRetry(job.id));
    auto found = journal->find(job.id);
    ASSERT_TRUE(found && *found);
    // A new job starts from 0, so two calls give exactly 2.
    EXPECT_EQ((*found)->retries, 2);
}

TEST(Journal, AFileThatIsNoJournalIsNamedInTheError) {
    testkit::ScratchDir dir;
    const std::string path = dir / "not-a-db";
    {
        // The block ends with the file closed, so the text is on disk before the journal tries to
        // read it.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The file must have content: SQLite takes an empty one for a new database and would raise
        // no error.
        std::fputs("this is no database, just a text file that is long enough to have a header", f);
        std::fclose(f);
    }
    auto refused = Journal::open(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "journal " + path + ": file is not a database");

    // SQLite creates a missing file but not a missing folder, so this fails at opening, before any
    // content is read.
    auto missingFolder = Journal::open(dir / "no-such-folder/j.sqlite3");
    ASSERT_FALSE(missingFolder);
    // The / binds tighter than the +, so the path is joined first and the texts are added to it.
    EXPECT_EQ(missingFolder.error().message(),
              "journal " + dir / "no-such-folder/j.sqlite3" + ": unable to open database file");
}

TEST(Journal, TheShellReadsItsTables) {
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    {
        // The inner block destroys the journal before the file is looked at; while it was open, a
        // -wal file could still stand beside it.
        auto journal = Journal::open(path);
        ASSERT_TRUE(journal);
        ASSERT_TRUE(journal->record(uploadJob("id-1")));
    }
    // Closed by its last user, the journal is one self-contained file, as a copy needs it.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, kind, state FROM job", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "id-1");
    // Kind and state are stored as words, not as the numbers of their enums, so a query made by
    // hand can read and filter them.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "upload-invoice");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "sending");
    // The column texts belong to the statement, so they are compared before this. The statement
    // goes before the connection, since sqlite3_close refuses while one is left.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Several processes at once, each opening the journal (the first ones making its tables) and
// recording jobs with their steps: every row arrives and no run meets "database is locked".
TEST(Journal, SeveralProcessesShareOneJournal) {
    // The parent does not open the journal before it forks: the children have to race to make the
    // tables, and a SQLite connection must not be carried across a fork.
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    constexpr int kProcesses = 6;
    constexpr int kJobs = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A failed EXPECT in a child would not reach the parent's test result, so the child
            // counts failures and hands them over in its exit code. It leaves by _exit, which
            // skips destructors, among them that of the dir it shares with the parent.
            int failures = 0;
            for (int j = 0; j < kJobs; ++j) {
                // Opened anew for each job, as separate runs of a program would, which makes 240
                // openings in contention.
                auto journal = Journal::open(path);
                if (!journal) {
                    ++failures;
                    continue;
                }
                const std::string id = std::to_string(p) + "-" + std::to_string(j);
                // The || stops at the first step that fails, so one job adds at most one failure.
                if (!journal->record(uploadJob(id)) || !journal->markTaken(id) ||
                    !journal->endUpload(id, "s", {invoice(200, "K" + id)}))
                    ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit code to trust, so WIFEXITED is asked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed to write";
    }
    auto journal = Journal::open(path);
    ASSERT_TRUE(journal);
    auto all = journal->list(std::nullopt, std::nullopt);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), static_cast<std::size_t>(kProcesses * kJobs));
    // The count above proves that record arrived for the 240 jobs; accepted proves that endUpload
    // and its invoice did as well.
    for (const auto& job : *all) EXPECT_EQ(outcomeOf(job), Outcome::accepted) << job.id;
}

TEST(Journal, RecordsUnlessTheCheckOfEarlierUploadsRefuses) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    ASSERT_TRUE(journal->record(uploadJob("old", "aa")));
    // Same bytes but another key id: the check must not be shown this one.
    ASSERT_TRUE(journal->record(uploadJob("other key", "aa", "key-2")));
    std::vector<std::string> seen;
    // What the check returns decides: an error refuses the job, nullopt records it under its own
    // id, and an id records it under that one, as the next test does. It also notes which jobs it
    // was shown, for the last call only.
    const auto refuseAny = [&](const std::vector<Job>& earlier,
                               const std::vector<KeyMatch>&) -> util::Result<std::optional<std::string>> {
        seen.clear();
        for (const Job& job : earlier) seen.push_back(job.id);
        if (!earlier.empty()) return std::unexpected(util::Error("sent before as " + earlier.front().id));
        return std::nullopt;
    };
    // Refused: the check's own error, nothing recorded.
    auto refused = journal->recordUnless(uploadJob("new", "aa"), {}, refuseAny);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "sent before as old");
    EXPECT_EQ(seen, std::vector<std::string>{"old"});
    auto found = journal->find("new");
    ASSERT_TRUE(found);
    // The look-up itself worked; it is the inner optional that is empty.
    EXPECT_FALSE(*found);
    // Let go: recorded, as sending.
    auto fresh = journal->recordUnless(uploadJob("fresh", "bb"), {}, refuseAny);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, "fresh");
    // It held "old" from the refused call, so being empty now shows that the check ran again, with
    // no earlier job to show it.
    EXPECT_TRUE(seen.empty());
    found = journal->find("fresh");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->state, JobState::sending);
}

// A check that names an earlier job: the new one is recorded under its id, in its place.
TEST(Journal, AnUploadThatTakesTheIdOfAnEarlierOneReplacesItsEntry) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    ASSERT_TRUE(journal->record(uploadJob("earlier", "aa")));
    ASSERT_TRUE(journal->markNotFound("earlier", "Not found (code: 404)"));
    Job next = uploadJob("new", "aa");
    // Marks whose data the row holds later, since both jobs have the same hash.
    next.inputPath = "copy-of-invoice.xml";
    auto recorded = journal->recordUnless(
        next, {},
        [](const std::vector<Job>& earlier, const std::vector<KeyMatch>&) -> util::Result<std::optional<std::string>> {
            // front() needs a list that is not empty. It is not, because an upload marked as not
            // found is still handed to the check.
            return earlier.front().id;
        });
    ASSERT_TRUE(recorded) << recorded.error().message();
    // The id returned is the one the entry has, not the one passed in, so later steps for this job
    // must use the returned id.
    EXPECT_EQ(*recorded, "earlier");
    auto all = journal->list(std::nullopt, std::nullopt);
    ASSERT_TRUE(all);
    // One row is left: the new job took the place of the old one and made none under "new".
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().id, "earlier");
    EXPECT_EQ(all->front().state, JobState::sending);
    EXPECT_EQ(all->front().inputPath, "copy-of-invoice.xml");
    EXPECT_EQ(all->front().error, std::nullopt);
}

// Processes that start at once with the same input: exactly one of them records its job,
// every time, because the look-up and the record are one write transaction.
TEST(Journal, OfProcessesRecordingOneInputAtOnceExactlyOneRecords) {
    constexpr int kRounds = 8;
    constexpr int kProcesses = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // A fresh folder each round, or the job recorded in the first round would have the
        // children of later rounds refused.
        testkit::ScratchDir dir;
        const std::string path = dir / "j.sqlite3";
        ASSERT_TRUE(Journal::open(path));  // made, with its tables
        // A starting gate: the children block reading it until the end of file, which comes only
        // when no process holds the write end. That is why each child first closes its own copy of
        // gate[1].
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                // Opened before the wait, so that what the children do at the same moment is
                // recordUnless and not the slower opening.
                auto journal = Journal::open(path);
                char byte;
                (void)!::read(gate[0], &byte, 1);  // returns when the parent closes the gate
                // Exit codes: 0 recorded, 1 refused by the check, 2 any other error, such as a
                // locked database, 3 the journal did not open.
                if (!journal) ::_exit(3);
                auto recorded = journal->recordUnless(
                    uploadJob("job-" + std::to_string(p), "same"), {},
                    [](const std::vector<Job>& earlier,
                       const std::vector<KeyMatch>&) -> util::Result<std::optional<std::string>> {
                        if (earlier.empty()) return std::nullopt;
                        return std::unexpected(util::Error("sent already"));
                    });
                if (recorded) ::_exit(0);
                ::_exit(recorded.error().message() == "sent already" ? 1 : 2);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int recorded = 0, refused = 0;
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            recorded += WEXITSTATUS(status) == 0;
            refused += WEXITSTATUS(status) == 1;
        }
        EXPECT_EQ(recorded, 1);
        // With 1 recorded and 5 refused, the six children are accounted for, so none ended with 2
        // or 3.
        EXPECT_EQ(refused, kProcesses - 1);
        auto journal = Journal::open(path);
        ASSERT_TRUE(journal);
        // Asks the file as well as the exit codes: a child that reported a refusal must not have
        // left a row behind.
        auto same = journal->sameInput("prod", "key-1", "same");
        ASSERT_TRUE(same);
        EXPECT_EQ(same->size(), 1u);
    }
}

}  // namespace
}  // namespace cli::journal
