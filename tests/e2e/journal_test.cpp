// The journal end to end: jobs recorded by the real program against the sandbox, the guard
// against sending a file twice, jobs resumed by their ids, the history in its three forms,
// and journals that cannot be written.
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "upload_test_support.hpp"
#include "util/ascii.hpp"

namespace upload_e2e {
namespace {

using nlohmann::json;

// Today's UTC date moved by days, as yyyy-mm-dd.
std::string utcDate(int days) {
    using namespace std::chrono;
    // The time of day is cut off before the days are added, and the calendar conversion takes care
    // of month ends: days of -1 on 2026-03-01 gives 2026-02-28.
    const year_month_day d{floor<std::chrono::days>(system_clock::now()) + std::chrono::days(days)};
    // The explicit casts turn the calendar types into plain numbers, so that the zero-padded
    // widths apply and 5 March comes out as 03-05.
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

// This is a regular expression, so it is joined between lit() pieces and never put inside one,
// which would make its backslashes literal text. It takes both a UTC time ending in Z and one with
// an offset such as +01:00.
const std::string kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

// GoogleTest builds a new fixture object for each test, so each one starts with an empty scratch
// folder and no journal file. A test that loops over cases stays within one object, so it has to
// reset the sandbox and remove or replace the journal itself, or the guard would refuse a later
// case because of an earlier one.
class Journal : public UploadTest {
protected:
    // brisval-cli-sandbox with the journal of this test and the extra environment.
    testkit::ProcessResult runJ(std::vector<std::string> args, std::vector<std::string> env = {}) {
        // The program goes in front, so callers pass its arguments alone.
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        // The fixture's entries are appended after the caller's. Tests that pass their own
        // BRISVAL_JOURNAL, such as "off" or a missing folder, count on that earlier entry winning
        // over the one added here, so this order must be kept.
        env.push_back("TZ=Europe/Warsaw");
        env.push_back("BRISVAL_JOURNAL=" + testkit::exePath(journal_));
        return testkit::runProcess(args, {}, env);
    }

    // Uploads one invoice file with the usual demo credentials. The extra arguments follow the
    // input file and the extra environment goes on to runJ, so a test can add --resend or --env,
    // or turn the journal off, without building the whole command line.
    testkit::ProcessResult upload(const std::string& file, std::vector<std::string> more = {},
                                  std::vector<std::string> env = {}) {
        std::vector<std::string> args{"--in-file", file};
        args.insert(args.end(), more.begin(), more.end());
        return runJ(withKeys("--upload-invoice", args), std::move(env));
    }

    // How many requests of this test went to path (a substring) with method.
    std::size_t requests(const std::string& method, const std::string& path) {
        // The comparison yields a bool that is added as 0 or 1. As the path is matched by
        // substring, "/api/box/upload/invoice" also fits the status address that has an id after
        // it; it is the method that separates the starting POST from the polling GET.
        std::size_t n = 0;
        for (const auto& entry : received())
            n += entry["method"] == method && entry["path"].get<std::string>().find(path) != std::string::npos;
        return n;
    }

    // Must stay declared before journal_, whose initializer uses it: members are initialized in
    // the order of their declaration.
    ScratchDir dir_;
    std::string journal_ = dir_ / "journal.sqlite3";
};

// Counts that include an upload with --env test use the shorter "/box/upload/invoice" instead.
const std::string kUploadPath = "/api/box/upload/invoice";

// Another program holds the write lock of the journal in dir for a second, from when the file
// dir/locked appears (the caller checks it did); the future ends with that program.
std::future<testkit::ProcessResult> holdJournalLock(const ScratchDir& dir) {
    // The marker is created by the Python program after its BEGIN IMMEDIATE succeeds, so once the
    // file is there the write lock is held.
    const std::string locked = dir / "locked";
    // The paths are captured as strings of their own, so the thread doesn't depend on the local
    // variables of this function, which returns while the program still runs.
    auto holder = std::async(std::launch::async, [journal = dir / "journal.sqlite3", locked] {
        // With isolation_level=None Python's sqlite3 opens no transactions by itself, so the
        // explicit BEGIN IMMEDIATE and COMMIT mark exactly how long the lock lasts. IMMEDIATE
        // takes the write lock at once, without waiting for a first write.
        return testkit::runProcess({"/usr/bin/python3", "-c",
                                    "import sqlite3, sys, time\n"
                                    "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                    "db.execute('BEGIN IMMEDIATE')\n"
                                    "open(sys.argv[2], 'w').close()\n"
                                    "time.sleep(1)\n"
                                    "db.execute('COMMIT')\n",
                                    journal, locked});
    });
    // Polls every 5 ms. The second condition ends the loop when the program has finished without
    // creating the marker, for instance because Python failed; without it such a failure would
    // hang the test. That is why a return from here doesn't prove that the lock was taken.
    while (!std::filesystem::exists(locked) &&
           holder.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {}
    // The destructor of a future from std::async waits for its task. A caller that leaves early
    // through a failed ASSERT therefore still waits for the Python program, and its scratch folder
    // must be declared before the future so that it is removed afterwards.
    return holder;
}

// The guard goes by what was sent, not by the file's name, and it answers from the journal without
// asking the service. --resend is the one way past it for an accepted file.
TEST_F(Journal, AnAcceptedFileIsNotSentAgainUnlessAskedTo) {
    const auto first = upload(sample("invoice.xml"));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string id = capture(first.out, "Upload id:    (\\S+)");
    const std::string ksef = capture(first.out, "KSeF number: +(\\S+)");

    // A copy under another name holds the same bytes.
    const std::string copy = dir_ / "copy.xml";
    // The path differs and the bytes are the same, so a guard that compared paths would let this
    // copy through.
    writeBytes(copy, readBytes(sample("invoice.xml")));
    const auto again = upload(copy);
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.out, "");
    // The refusal names the first upload's id and KSeF number, which ties it to the recorded job
    // and not just to some earlier upload.
    EXPECT_TRUE(
        linesMatch(again.err, {"ERR: " + lit("this file was sent already under upload id " + id + " on ") + kTime +
                               lit(" and accepted, KSeF number " + ksef + "; --resend sends it again")}));
    // Still the one POST of the first run: the second was stopped before anything went out.
    EXPECT_EQ(requests("POST", kUploadPath), 1u);

    const auto resent = upload(copy, {"--resend"});
    EXPECT_EQ(resent.status, 0) << resent.err;
    EXPECT_EQ(requests("POST", kUploadPath), 2u);
}

// The guard looks for earlier jobs of the same key id in the same environment. The file is
// accepted once, and then the same bytes are sent with one of the two changed at a time.
TEST_F(Journal, TheGuardAsksOnlyAboutTheSameKeyIdAndEnvironment) {
    ASSERT_EQ(upload(sample("invoice.xml")).status, 0);
    // Another key id is another sender's account: the service is asked (and refuses the key).
    const auto otherKey =
        runJ({"--upload-invoice", "--key-id", "other", "--key", "demo-key", "--in-file", sample("invoice.xml")});
    // The guard's refusal and the service's refusal both end with status 2, so the status can't
    // tell them apart; the missing "sent already" text in the next check does.
    EXPECT_EQ(otherKey.status, 2);
    EXPECT_EQ(otherKey.err.find("sent already"), std::string::npos) << otherKey.err;
    const auto otherEnv = upload(sample("invoice.xml"), {"--env", "test"});
    EXPECT_EQ(otherEnv.status, 0) << otherEnv.err;
    // Three requests arrived: the accepted upload, the one with the other key id, which counts
    // although it was refused, and the one to the test environment.
    EXPECT_EQ(requests("POST", "/box/upload/invoice"), 3u);
}

// A run whose invoice is rejected still ends with 0, because the service gave its verdict. Such an
// outcome leaves nothing accepted that a second upload could duplicate, so the guard lets the file
// through without --resend.
TEST_F(Journal, ARejectedFileMayBeSentAgain) {
    ASSERT_EQ(upload(sample("invalid-invoice.xml")).status, 0);
    const auto again = upload(sample("invalid-invoice.xml"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(requests("POST", kUploadPath), 2u);
}

TEST_F(Journal, AnUploadRefusedByTheServiceMayBeSentAgain) {
    // The fault answers the starting POST itself, so no job is begun. The second upload can
    // succeed only once this fault has been used up by the first.
    fault({{"match", kUploadPath},
           {"method", "POST"},
           {"status", 400},
           {"body", json{{"error", {{"code", 400}, {"description", "Bad request"}}}}.dump()}});
    const auto refused = upload(sample("invoice.xml"));
    ASSERT_EQ(refused.status, 2);
    const auto again = upload(sample("invoice.xml"));
    EXPECT_EQ(again.status, 0) << again.err;
    // The refused request was received too, so it counts: one refused and one accepted make two.
    EXPECT_EQ(requests("POST", kUploadPath), 2u);
}

TEST_F(Journal, AServiceThatCannotBeReachedTookNothing) {
    // The sandbox is there but the upload goes to a port where nothing listens: the program
    // built for the fake service's port.
    const auto unreachable =
        testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--upload-invoice", "--key-id", "demo", "--key",
                             "demo-key", "--in-file", sample("invoice.xml")},
                            {}, {"BRISVAL_JOURNAL=" + testkit::exePath(journal_)});
    // Both runs use the same journal, key id and file, so only the outcome recorded for this
    // failed run decides whether the next upload may go. With a journal of its own this run could
    // not block anything and the test would prove nothing.
    ASSERT_EQ(unreachable.status, 2);
    const auto again = upload(sample("invoice.xml"));
    EXPECT_EQ(again.status, 0) << again.err;
}

// Follows one job through its whole life: taken, unknown after the lost answer, blocking a second
// upload, settled by --upload-id, and then blocking as an accepted one. The steps depend on each
// other through the journal, so their order can't be changed.
TEST_F(Journal, ALostAnswerLeavesAnUnknownJobThatBlocksAResendAndCanBeResumed) {
    // The service takes the job, then the status answer is lost (the wait ends with the
    // connection's failure).
    fault({{"match", "/box/upload/invoice/"}, {"action", "reset"}});
    // The fault's path ends with a slash, so it fits the status address with the id behind it and
    // not the starting POST, which goes through.
    const auto lost = upload(sample("invoice.xml"), {"--out-file", dir_ / "upo.xml"});
    ASSERT_EQ(lost.status, 2);
    // The id can be read from the output of a failed run because it is printed before the wait for
    // the outcome begins.
    const std::string id = capture(lost.out, "Upload id:    (\\S+)");

    // For an unknown outcome the refusal offers two ways on, waiting for the job by its id or
    // sending the file again. For an accepted one it offers only --resend.
    const auto blocked = upload(sample("invoice.xml"));
    EXPECT_EQ(blocked.status, 2);
    EXPECT_TRUE(linesMatch(
        blocked.err,
        {"ERR: " + lit("this file was sent already under upload id " + id + " on ") + kTime +
         lit(" and its outcome is unknown; --upload-id " + id + " waits for it, --resend sends the file again")}));

    // Resumed: no upload, no input file, the outcome and the UPO as a normal run has them.
    const auto resumed = runJ(withKeys("--upload-invoice", {"--upload-id", id, "--out-file", dir_ / "upo.xml"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(linesMatch(
        resumed.out,
        concat({{lit("Upload id:    " + id), lit("Waiting for results...")},
                acceptedLines("FV/12/2026"),
                {R"(Session id:   \S+)", lit("UPO saved to: " + testkit::exePath(dir_ / "upo.xml")), "Done"}})));
    // The count covers the first run, the blocked one and the resumed one: only the first sent the
    // file.
    EXPECT_EQ(requests("POST", kUploadPath), 1u);

    // Now it is known as accepted.
    const auto accepted = upload(sample("invoice.xml"));
    // The status is 2 as before the resumption, but the reason has changed from unknown to
    // accepted, which shows that the resumed run wrote its outcome to the journal.
    EXPECT_EQ(accepted.status, 2);
    EXPECT_NE(accepted.err.find("and accepted, KSeF number"), std::string::npos) << accepted.err;
}

// A download killed while it holds its folder (waiting for the archive) leaves no hold behind:
// the next run into that folder never waits for it, and saves the invoices.
TEST_F(Journal, ADownloadKilledWhileItHoldsItsFolderLeavesNoHold) {
    ASSERT_TRUE(sandbox_->reset());
    ScratchDir dir;
    const std::string out = dir / "out";
    std::vector<std::string> download{testkit::buildPath("brisval-cli-sandbox"), "--download-invoices", "--key-id", "demo",
                                      "--key", "demo-key", "--range-from", "2026-11-01", "--range-to", "2026-12-31",
                                      "--format", "xml", "--out-dir", out};
    // The stall of 20 seconds is far longer than the 4 seconds after which the run is killed, so
    // the kill comes while the program is waiting. The trailing slash leaves the POST that orders
    // the download alone.
    fault({{"match", "/box/download/invoices/"}, {"action", "stall"}, {"seconds", 20}});
    std::vector<std::string> killedArgs{"/usr/bin/timeout", "-s", "KILL", "4"};
    // The command starts with timeout and not with the program, so the launcher has to be put in
    // by hand between the two.
    if (testkit::underLauncher()) killedArgs.push_back(std::getenv("BRISVAL_E2E_LAUNCHER"));
    for (const auto& arg : download) killedArgs.push_back(testkit::exePath(arg));
    // Both runs get the same journal and state folder, so whatever the killed one left there is in
    // the next one's sight.
    const std::vector<std::string> env{"BRISVAL_JOURNAL=" + testkit::exePath(journal_), "XDG_STATE_HOME=" + (dir / "state")};
    const auto killed = testkit::runProcess(killedArgs, {}, env);
    // timeout reports a KILL as 128 + 9 = 137. Another status would mean that the program ended by
    // itself before the kill, and the rest of the test would show nothing.
    ASSERT_EQ(killed.status, 137) << killed.out << killed.err;

    // The service starts afresh for the second run, while the journal and the output folder stay
    // as the killed run left them.
    ASSERT_TRUE(sandbox_->reset());
    std::vector<std::string> again;
    for (const auto& arg : download) again.push_back(testkit::exePath(arg));
    const auto next = testkit::runProcess(again, {}, env);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    // A status of 0 alone would also fit a run that waited for a while and then went on, so the
    // output is searched for the notice of waiting too.
    EXPECT_EQ(next.out.find("Waiting for the other run"), std::string::npos) << next.out;
    std::size_t xml = 0;
    // Adds 1 for each file with the extension .xml. The index is JSON and doesn't count, so a run
    // that saved the index alone would fail the check below.
    for (const auto& e : std::filesystem::directory_iterator(out)) xml += e.path().extension() == ".xml";
    EXPECT_GT(xml, 0u);
}

TEST_F(Journal, AKilledRunLeavesAnUnknownJob) {
    // Killed while its starting request waits for an answer (the job recorded as being sent),
    // or while it waits for the outcome (the job taken).
    const std::vector<nlohmann::json> stalls{
        {{"match", kUploadPath}, {"method", "POST"}, {"action", "stall"}, {"seconds", 20}},
        {{"match", "/box/upload/invoice/"}, {"action", "stall"}, {"seconds", 20}},
    };
    // Each stall leaves the program waiting at another point: the first holds the starting POST,
    // the second lets it through and holds the status request.
    for (const auto& stall : stalls) {
        SCOPED_TRACE(stall.dump());
        ASSERT_TRUE(sandbox_->reset());
        // Without this the second case would find the unknown job of the first, and the guard
        // would refuse the file before the stall is reached.
        std::filesystem::remove(journal_);
        fault(stall);
        // The program (under wine, the wine process that is the Windows program) ends by SIGKILL.
        std::vector<std::string> args{"/usr/bin/timeout", "-s", "KILL", "4"};
        // As in the killed download, the launcher goes after timeout, so that the process that is
        // killed is the one running the program.
        if (testkit::underLauncher()) args.push_back(std::getenv("BRISVAL_E2E_LAUNCHER"));
        for (const std::string& arg : {testkit::buildPath("brisval-cli-sandbox"), std::string("--upload-invoice"),
                                       std::string("--key-id"), std::string("demo"), std::string("--key"),
                                       std::string("demo-key"), std::string("--in-file"), sample("invoice.xml")})
            args.push_back(testkit::exePath(arg));
        const auto killed = testkit::runProcess(args, {}, {"BRISVAL_JOURNAL=" + testkit::exePath(journal_)});
        ASSERT_EQ(killed.status, 137) << killed.out << killed.err;
        // In the first case the starting POST is never answered, and still the id is there: the
        // program prints it before it has the service's answer.
        const std::string id = capture(killed.out, "Upload id:    (\\S+)");
        ASSERT_FALSE(id.empty()) << killed.out;

        const auto blocked = upload(sample("invoice.xml"));
        EXPECT_EQ(blocked.status, 2);
        EXPECT_NE(blocked.err.find("--upload-id " + id + " waits for it"), std::string::npos) << blocked.err;
        // The killed run's request is the only one. In the first case too it had reached the
        // sandbox, so the blocked run adds nothing to the count.
        EXPECT_EQ(requests("POST", kUploadPath), 1u);
    }
}

// Looking for an earlier job and recording the new one must be a single step in the journal. If
// they were two, all six runs could look before the first had recorded anything, and all six would
// send.
TEST_F(Journal, OfRunsStartedTogetherWithOneFileExactlyOneSends) {
    // The sender's wait is lost, so its job stays without an outcome however late the other
    // runs look: each of them must find it and stop. Each round has a journal of its own, whose
    // write lock another program holds while the runs start: they all reach the guard before
    // any of them can record its job, which is when a look-up apart from the record lets
    // every run send.
    constexpr int kRounds = 5;
    // Repeated rounds give a race that shows up only now and then more than one chance to appear.
    constexpr int kRuns = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sandbox_->reset());
        // The trailing slash spares the starting POST, so the one run that passes the guard does
        // send and then loses the answer to its status request.
        fault({{"match", "/box/upload/invoice/"}, {"action", "reset"}});
        ScratchDir roundDir;
        const std::string journal = testkit::exePath(roundDir / "journal.sqlite3");
        const std::string locked = roundDir / "locked";
        // The history run creates the journal before the lock is taken. The uploads then meet an
        // existing journal that is locked, and not a new one that each of them would have to set
        // up first.
        ASSERT_EQ(testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--history"}, {},
                                      {"BRISVAL_JOURNAL=" + journal})
                      .status,
                  0);
        auto holder = holdJournalLock(roundDir);
        // holder.get() is evaluated only when the assertion fails. A future can be read just once,
        // so reading it here on the normal path would break the holder.get() further down.
        ASSERT_TRUE(std::filesystem::exists(locked)) << holder.get().err;
        std::vector<std::future<testkit::ProcessResult>> runs;
        // The runs start within the second for which the lock is held. The lambda refers to
        // journal, which is declared before the futures and so is still there when their
        // destructors wait for the tasks after an early return.
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(std::async(std::launch::async, [&] {
                return testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--upload-invoice", "--key-id",
                                            "demo", "--key", "demo-key", "--in-file", sample("invoice.xml")},
                                           {}, {"TZ=Europe/Warsaw", "BRISVAL_JOURNAL=" + journal});
            }));
        // Waits until the lock has been released; a status other than 0 means that the lock wasn't
        // held as planned.
        EXPECT_EQ(holder.get().status, 0);
        std::vector<testkit::ProcessResult> results;
        for (auto& run : runs) results.push_back(run.get());
        std::vector<std::string> ids;
        // The id on standard output tells the sender from the others: a run stopped by the guard
        // prints nothing there and names the other job's id in its error.
        for (const auto& r : results)
            if (auto id = capture(r.out, "Upload id:    (\\S+)"); !id.empty()) ids.push_back(id);
        // An ASSERT, since ids[0] is read below and must exist.
        ASSERT_EQ(ids.size(), 1u);
        for (const auto& r : results) {
            // The sender ends with 2 as well, because its status request was reset, so the status
            // can't be used to find it.
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            if (!r.out.empty()) continue;  // the sender, whose wait was lost
            EXPECT_TRUE(linesMatch(
                r.err, {"ERR: " + lit("this file was sent already under upload id " + ids[0] + " on ") + kTime +
                        lit(" and its outcome is unknown; --upload-id " + ids[0] +
                            " waits for it, --resend sends the file again")}));
        }
        // The same claim checked from the service's side, without relying on what the programs
        // printed.
        EXPECT_EQ(requests("POST", kUploadPath), 1u);
    }
}

// A job recorded as being sent (the answer to its start was lost) and then resumed by its id:
// what the service answers about it decides whether the file may go again.
TEST_F(Journal, AResumedJobThatTheServiceDoesNotKnowWasNeverTaken) {
    // One row for each answer to the resumed run's status request. Only a 404 that carries the
    // service's own record settles the job as not sent. An empty 404 or a 500 doesn't say that the
    // service lacks the job, so the outcome stays unknown and the file stays blocked.
    struct Row {
        const char* name;
        nlohmann::json pollFault;  // null: the service's own answer (404 with its record)
        std::string outcome;       // after the resumed run
        std::vector<std::string> err;
    };
    // {id} stands in for the upload id, which isn't known until the first run of the row has
    // printed it.
    const std::string notFound = lit("ERR: Not found (code: 404): no invoice job with identifier '{id}'");
    const std::vector<Row> rows{
        {"404 with the service's record",
         nullptr,
         "not sent",
         {notFound, lit("  cause: the service has no job of this id, so the journal records it as not sent; the "
                        "file's next upload goes under the same id, which a service that took it after all refuses")}},
        {"404 without a body",
         {{"match", "/box/upload/invoice/"}, {"status", 404}, {"body", ""}},
         "unknown",
         {lit("ERR:  (code: 0)"), "  cause: the service answered 404 .* with an empty body"}},
        {"500 with the service's record",
         {{"match", "/box/upload/invoice/"}, {"status", 500}},
         "unknown",
         {lit("ERR: Injected fault (code: 500)")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(sandbox_->reset());
        // The rows share one journal path and send the same file, so a job left by the previous
        // row would stop this one at its first upload.
        std::filesystem::remove(journal_);
        // The starting request reaches the sandbox, which drops it untaken and unanswered.
        fault({{"match", kUploadPath}, {"method", "POST"}, {"action", "reset"}, {"times", 1}});
        const auto lost = upload(sample("invoice.xml"));
        ASSERT_EQ(lost.status, 2);
        const std::string id = capture(lost.out, "Upload id:    (\\S+)");
        ASSERT_FALSE(id.empty()) << lost.out;

        // Set only after the first run has ended, so that the poll fault meets the resumed run. A
        // null leaves the sandbox to give its own answer.
        if (!row.pollFault.is_null()) fault(row.pollFault);
        const auto resumed = runJ(withKeys("--upload-invoice", {"--upload-id", id}));
        EXPECT_EQ(resumed.status, 2);
        std::vector<std::string> err;
        // The error lines have already been through lit(), so the placeholder is searched for in
        // the form that lit() gives it.
        for (const auto& line : row.err) err.push_back(replaceAll(line, lit("{id}"), id));
        EXPECT_TRUE(linesMatch(resumed.err, err));

        // Reads the recorded outcome itself. The resumed run ends with 2 in every row, so its
        // status doesn't show what was written down.
        const auto asJson = runJ({"--history", "--format", "json", "--out-file", dir_ / "h.json"});
        ASSERT_EQ(asJson.status, 0) << asJson.err;
        const json jobs = json::parse(readBytes(dir_ / "h.json"));
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0]["outcome"], row.outcome);

        // The consequence of the outcome: after "not sent" the upload goes through and makes the
        // second POST, while after "unknown" it is refused and the count stays at the lost first
        // one.
        const auto again = upload(sample("invoice.xml"));
        EXPECT_EQ(again.status, row.outcome == "not sent" ? 0 : 2) << again.err;
        EXPECT_EQ(requests("POST", kUploadPath), row.outcome == "not sent" ? 2u : 1u);
        // Sent again, the file goes under the id the service said it did not have.
        if (row.outcome == "not sent") {
            // Keeping the id matters if the first request did arrive late: the service then sees a
            // second job under an id it already has and can refuse it, where a new id would pass
            // as another upload.
            EXPECT_EQ(capture(again.out, "Upload id:    (\\S+)"), id);
        }
    }
}

// The download's counterpart of the upload case: the order is lost on its way, and resuming it by
// its id shows that the service never had it.
TEST_F(Journal, ADownloadOrderThatTheServiceDoesNotKnowWasNeverTaken) {
    // There is no trailing slash here and the method is POST, so the fault hits the order itself
    // and not a later status request. It applies once, so the resumed run gets the sandbox's real
    // answer.
    fault({{"match", "/box/download/invoices"}, {"method", "POST"}, {"action", "reset"}, {"times", 1}});
    std::vector<std::string> range{"--download-invoices", "--env",    "test",      "--range-from", utcDate(-1),
                                   "--range-to",          utcDate(0), "--out-dir", dir_ / "out"};
    const auto lost = runJ(keysAnd(range));
    ASSERT_EQ(lost.status, 2);
    const std::string id = capture(lost.out, "Invoices download id: (\\S+)");
    ASSERT_FALSE(id.empty()) << lost.out;
    // The resumed run gives the id and no range of dates, for the order was made with the first
    // command.
    const auto resumed =
        runJ(keysAnd({"--download-invoices", "--env", "test", "--download-id", id, "--out-dir", dir_ / "out"}));
    EXPECT_EQ(resumed.status, 2);
    EXPECT_TRUE(linesMatch(resumed.err,
                           {lit("ERR: Not found (code: 404): no download job with identifier '" + id + "'"),
                            lit("  cause: the service has no job of this id: its starting request never reached the "
                                "service, so the journal records it as not sent")}));
    const auto history = runJ({"--history"});
    // The history shows the first eight characters of an id, hence the substr.
    EXPECT_NE(history.out.find(" download " + id.substr(0, 8) + " not sent"), std::string::npos) << history.out;
}

// Outcomes that settle nothing: an invoice still in process (100, 150) or without a status,
// a batch outcome without invoices. They block a resend, and --upload-id finishes them.
TEST_F(Journal, AnOutcomeThatIsNotSettledBlocksAResendUntilResumed) {
    // Builds the body of a status answer. The argument is an object for a single invoice and an
    // array for a batch, and may hold null where the service would give a status.
    const auto outcome = [](const json& invoiceInfo) {
        return json{{"uploadId", "x"}, {"invoiceInfo", invoiceInfo}, {"sessionId", "S"}}.dump();
    };
    const json inProcess = {{"status", {{"code", 150}, {"description", "Processing in progress"}}}};
    struct Row {
        // The command decides the input file and the options that resume the job; the status path
        // has to belong to that same command, or the fault is never met.
        const char* name;
        std::string command;
        std::string statusPath;
        std::string body;
        int status = 0;  // of the first run: an outcome that cannot be read ends it with 2
    };
    const std::string zip = dir_ / "batch.zip";
    // The batch holds a single invoice, which is why the message for an accepted batch further
    // down speaks of 1 of 1.
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}}));
    const std::vector<Row> rows{
        {"invoice with status 100", "--upload-invoice", "/box/upload/invoice/",
         outcome({{"status", {{"code", 100}, {"description", "Processing started"}}}})},
        {"invoice with status 150", "--upload-invoice", "/box/upload/invoice/", outcome(inProcess)},
        {"invoice whose status has no code", "--upload-invoice", "/box/upload/invoice/",
         outcome({{"status", {{"code", nullptr}, {"description", nullptr}}}})},
        {"invoice without a status", "--upload-invoice", "/box/upload/invoice/", outcome({{"status", nullptr}}), 2},
        {"batch without invoices", "--upload-batch", "/box/upload/batch/", outcome(json::array())},
        {"batch with one invoice in process", "--upload-batch", "/box/upload/batch/",
         outcome(json::array({inProcess}))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(sandbox_->reset());
        // Each row starts without earlier jobs, as several of them send the same invoice or the
        // same archive.
        std::filesystem::remove(journal_);
        const std::string in = row.command == "--upload-batch" ? zip : sample("invoice.xml");
        // The prepared answer is given once, to the first run. The later --upload-id run asks the
        // same address and gets the sandbox's own answer, which settles the job.
        fault({{"match", row.statusPath}, {"method", "GET"}, {"status", 200}, {"body", row.body}, {"times", 1}});
        const auto first = runJ(withKeys(row.command, {"--in-file", in}));
        // An outcome that is readable but not final ends the run with 0, so a script can't tell
        // from the status that the job is still open. The journal keeps it as unknown all the
        // same, as the blocked run shows.
        ASSERT_EQ(first.status, row.status) << first.err;
        const std::string id = capture(first.out, "Upload id:    (\\S+)");

        const auto blocked = runJ(withKeys(row.command, {"--in-file", in}));
        EXPECT_EQ(blocked.status, 2);
        EXPECT_TRUE(linesMatch(
            blocked.err,
            {"ERR: " + lit("this file was sent already under upload id " + id + " on ") + kTime +
             lit(" and its outcome is unknown; --upload-id " + id + " waits for it, --resend sends the file again")}));

        // The service has the outcome now: resumed, it settles the job as accepted.
        const auto resumed = runJ(withKeys(row.command, {"--upload-id", id}));
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        const auto accepted = runJ(withKeys(row.command, {"--in-file", in}));
        EXPECT_EQ(accepted.status, 2);
        // The two commands word an accepted job differently: a single invoice by its KSeF number,
        // a batch by how many of its invoices were accepted.
        EXPECT_TRUE(accepted.err.find(" and accepted, KSeF number ") != std::string::npos ||
                    accepted.err.find(" and 1 of its 1 invoices were accepted") != std::string::npos)
            << accepted.err;
    }
}

TEST_F(Journal, ABatchIsResumedByItsId) {
    const std::string zip = dir_ / "batch.zip";
    ASSERT_TRUE(buildZip(
        zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}, {"invoice-2.xml", sample("batch/invoice-2.xml")}}));
    // Only the status address has the slash after "batch", so the archive is taken and just the
    // answer about it is lost.
    fault({{"match", "/box/upload/batch/"}, {"action", "reset"}});
    const auto lost = runJ(withKeys("--upload-batch", {"--in-file", zip}));
    ASSERT_EQ(lost.status, 2);
    const std::string id = capture(lost.out, "Upload id:    (\\S+)");

    const auto resumed = runJ(withKeys("--upload-batch", {"--upload-id", id, "--out-file", dir_ / "upo.xml"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // The resumed run has no input file, so the numbers of both invoices come from the service's
    // answer. They are expected in the order in which they stand in the archive.
    EXPECT_TRUE(linesMatch(
        resumed.out,
        concat({{lit("Upload id:    " + id), lit("Waiting for results...")},
                acceptedLines("FV/13/2026"),
                acceptedLines("FV/14/2026"),
                {R"(Session id:   \S+)", lit("UPO saved to: " + testkit::exePath(dir_ / "upo.xml")), "Done"}})));
    // The lost run's POST is the only one; resuming sends no archive.
    EXPECT_EQ(requests("POST", "/api/box/upload/batch"), 1u);

    const auto again = runJ(withKeys("--upload-batch", {"--in-file", zip}));
    EXPECT_EQ(again.status, 2);
    // The resumed run recorded the verdict on each invoice, which the guard counts here.
    EXPECT_NE(again.err.find("and 2 of its 2 invoices were accepted"), std::string::npos) << again.err;
}

TEST_F(Journal, AnIdOfAnotherMachineIsResumedToo) {
    // A job that this journal never saw: uploaded with the journal off.
    fault({{"match", "/box/upload/invoice/"}, {"action", "reset"}});
    // The override comes before the fixture's own BRISVAL_JOURNAL entry, so this run writes
    // nothing to the journal that the later runs use.
    const auto lost = upload(sample("invoice.xml"), {}, {"BRISVAL_JOURNAL=off"});
    ASSERT_EQ(lost.status, 2);
    const std::string id = capture(lost.out, "Upload id:    (\\S+)");
    // An id missing from the journal is no obstacle, because the service is asked about it
    // directly.
    const auto resumed = runJ(withKeys("--upload-invoice", {"--upload-id", id}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // Its outcome is recorded against it.
    const auto history = runJ({"--history"});
    // A single line is expected: the first run recorded nothing, and the resumed one added the job
    // with its outcome.
    EXPECT_TRUE(
        linesMatch(history.out, {R"(\d{4}-\d\d-\d\d \d\d:\d\d invoice  )" + id.substr(0, 8) + " accepted " + kKsef}))
        << history.out;
}

TEST_F(Journal, ADownloadIsResumedByItsId) {
    const std::string out = dir_ / "out";
    // The order is placed, and the first request about the job, whose address has the id after the
    // slash, is cut off.
    fault({{"match", "/box/download/invoices/"}, {"action", "reset"}});
    std::vector<std::string> range{
        "--download-invoices", "--env", "test", "--range-from", utcDate(-90), "--range-to", utcDate(0),
        "--out-dir",           out};
    const auto lost = runJ(keysAnd(range));
    ASSERT_EQ(lost.status, 2);
    const std::string id = capture(lost.out, "Invoices download id: (\\S+)");
    ASSERT_FALSE(id.empty()) << lost.out;

    // The format and the file names are given only now: they concern how the invoices are saved,
    // so they can be chosen when the job is resumed.
    const auto resumed = runJ(keysAnd({"--download-invoices", "--env", "test", "--download-id", id, "--out-dir", out,
                                       "--format", "xml", "--file-name", "seller-num"}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    // A resumed run has no range of its own to print; the range belongs to the first order.
    EXPECT_EQ(resumed.out.find("Time range"), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks a prefix: the output must
    // open with exactly these lines, while the invoices listed after them are left open.
    EXPECT_EQ(resumed.out.rfind("Invoices download id: " + id +
                                    "\nWaiting for results...\nInvoices downloaded, "
                                    "unzipping\nInvoice number: ",
                                0),
              0u)
        << resumed.out;
    EXPECT_EQ(requests("POST", "/box/download/invoices"), 1u);
    EXPECT_TRUE(std::filesystem::exists(out + "/_metadata.json"));

    const auto history = runJ({"--history"});
    // The spaces after "saved" are the padding of the outcome column and belong to what is
    // checked.
    EXPECT_NE(history.out.find(" download " + id.substr(0, 8) + " saved    "), std::string::npos) << history.out;
}

// The five cases are a string that is far too short, a last group of 11 digits in place of 12, an
// id without hyphens, one in braces, and one ending in g, which is no hexadecimal digit.
TEST_F(Journal, AnIdThatIsNoUuidIsAUsageProblem) {
    for (const char* bad : {"123", "7524ea84-89c3-4e4d-822b-9f66d12fe8c", "7524ea8489c34e4d822b9f66d12fe8ce",
                            "{7524ea84-89c3-4e4d-822b-9f66d12fe8ce}", "7524ea84-89c3-4e4d-822b-9f66d12fe8cg"}) {
        const auto r = runJ(withKeys("--upload-invoice", {"--upload-id", bad}));
        // Status 1 with the usage text marks a wrong command line; a run that fails at its work
        // ends with 2.
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.out.rfind("Usage: brisval-cli", 0), 0u) << bad;
    }
    EXPECT_TRUE(received().empty());
}

TEST_F(Journal, TheHistoryInItsThreeForms) {
    ASSERT_EQ(upload(sample("invoice.xml"), {"--out-file", dir_ / "upo.xml"}).status, 0);
    ASSERT_EQ(upload(sample("invalid-invoice.xml")).status, 0);

    const auto lines = runJ({"--history"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    // An accepted invoice's KSeF number is cut so that the file's name fits in 80 columns.
    EXPECT_TRUE(
        linesMatch(lines.out, {R"(\d{4}-\d\d-\d\d \d\d:\d\d invoice  [0-9a-f]{8} accepted \d{10}-\d{8}-[0-9A-F]{3}… invoice\.xml)",
                               R"(\d{4}-\d\d-\d\d \d\d:\d\d invoice  [0-9a-f]{8} rejected invalid-invoice\.xml)"}));

    // The std variant separates fields with commas. The same export without --csv-variant, further
    // down, uses semicolons and starts with a byte order mark.
    const auto csv = runJ({"--history", "--format", "csv", "--csv-variant", "std", "--out-file", dir_ / "h.csv"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "History saved to:     " + testkit::exePath(dir_ / "h.csv") + "\nDone\n");
    const std::string text = readBytes(dir_ / "h.csv");
    // The header's exact bytes are the history's unit test's; here, a header of names that each
    // record fills field for field.
    std::vector<std::string_view> rows;
    // Cuts the text at each CRLF. The last record's CRLF leaves nothing behind and so adds no
    // empty row: "a\r\nb\r\n" gives two rows. Text after the last CRLF would be kept as a row too.
    // The rows are views into text, so text must outlive them.
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = rest.find("\r\n");
        rows.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
    // One header and two jobs. It is an ASSERT because rows[1] and rows[2] are read below.
    ASSERT_GE(rows.size(), 3u) << text;
    EXPECT_EQ(rows[0].rfind("started_at,command,id,", 0), 0u) << text;
    // Two commas in a row would mean a column without a name.
    EXPECT_EQ(rows[0].find(",,"), std::string::npos) << text;
    // Counts commas and adds one, so it is right only while no field holds a quoted comma. The
    // file names and values of this test have none.
    const auto fieldsOf = [](std::string_view line) { return std::ranges::count(line, ',') + 1; };
    EXPECT_EQ(fieldsOf(rows[1]), fieldsOf(rows[0])) << text;
    EXPECT_EQ(fieldsOf(rows[2]), fieldsOf(rows[0])) << text;
    EXPECT_NE(text.find(",upload-invoice,"), std::string::npos);
    // The two numbers after the outcome are 1,1 for the accepted invoice and 1,0 for the rejected
    // one: one invoice in the job, and how many of them were accepted.
    EXPECT_NE(text.find(",accepted,1,1,"), std::string::npos) << text;
    EXPECT_NE(text.find(",rejected,1,0,"), std::string::npos) << text;

    const auto excel = runJ({"--history", "--format", "csv", "--out-file", dir_ / "e.csv"});
    EXPECT_EQ(excel.status, 0) << excel.err;
    // The first three bytes are the UTF-8 byte order mark. A hexadecimal escape runs on over
    // following hexadecimal digits; the header's "s" is none, so \xBF ends where it should.
    EXPECT_EQ(readBytes(dir_ / "e.csv").rfind("\xEF\xBB\xBFstarted_at;command;", 0), 0u);

    const auto asJson = runJ({"--history", "--format", "json", "--out-file", dir_ / "h.json"});
    EXPECT_EQ(asJson.status, 0) << asJson.err;
    const json jobs = json::parse(readBytes(dir_ / "h.json"));
    ASSERT_EQ(jobs.size(), 2u);
    // The jobs come in the order in which they were started, so index 0 is the accepted upload and
    // index 1 the rejected one.
    EXPECT_EQ(jobs[0]["command"], "upload-invoice");
    EXPECT_EQ(jobs[0]["outcome"], "accepted");
    EXPECT_EQ(jobs[0]["upoFile"], testkit::exePath(dir_ / "upo.xml"));
    EXPECT_EQ(jobs[0]["keyId"], "demo");
    // A SHA-256 has 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(jobs[0]["inputSha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(jobs[0]["invoices"][0]["statusCode"], 200);
    EXPECT_EQ(jobs[1]["outcome"], "rejected");
    EXPECT_EQ(jobs[1]["invoices"][0]["statusCode"], 450);
    // The key itself is nowhere in the journal.
    EXPECT_EQ(readBytes(journal_).find("demo-key"), std::string::npos);

    // Days narrow it; a range of days without jobs lists nothing.
    const auto none = runJ({"--history", "--range-from", "2020-01-01", "--range-to", "2020-01-31"});
    // An empty result is no error: the run ends with 0 and prints nothing.
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

// A job started with a profile records it; the history shows it and narrows to it. The key of
// the profile is in neither the journal nor anything printed.
TEST_F(Journal, EachJobRecordsItsProfileAndTheHistoryNarrowsToIt) {
    // The process id keeps the name different between test programs that run at the same time.
    const std::string profile = fmt::format("acme-{}", ::getpid());
    // The empty key variables hide values inherited from the machine, so a run with this
    // environment can take its key only from the profile or from its arguments. The key itself is
    // supplied just once, by the next environment, when the profile is saved.
    const std::vector<std::string> config{"XDG_CONFIG_HOME=" + (dir_ / "config"), "BRISVAL_API_KEY=",
                                          "BRISVAL_API_KEY_ID="};
    const std::vector<std::string> saving{config[0], "BRISVAL_API_KEY=demo-key", "BRISVAL_API_KEY_ID="};
    std::string printed;
    // Passes a result through unchanged and collects its output on the way. A run that isn't
    // wrapped in keep would escape the search for the key at the end of the test.
    auto keep = [&printed](testkit::ProcessResult r) {
        printed += r.out + r.err;
        return r;
    };
    ASSERT_EQ(keep(runJ({"--profile-save", profile, "--key-id", "demo"}, saving)).status, 0);
    // The two uploads differ in how they are authorized and in their outcome, so each history line
    // can be told apart: the rejected one uses the profile, the accepted one plain key arguments.
    const auto withProfile =
        keep(runJ({"--upload-invoice", "--profile", profile, "--in-file", sample("invalid-invoice.xml")}, config));
    ASSERT_EQ(withProfile.status, 0) << withProfile.err;
    ASSERT_EQ(keep(upload(sample("invoice.xml"), {}, config)).status, 0);

    const auto lines = keep(runJ({"--history"}, config));
    EXPECT_TRUE(linesMatch(
        lines.out, {R"(\d{4}-\d\d-\d\d \d\d:\d\d invoice  [0-9a-f]{8} rejected \[)" + profile + R"(\] invalid-invoice\.xml)",
                    R"(\d{4}-\d\d-\d\d \d\d:\d\d invoice  [0-9a-f]{8} accepted \d{10}-\d{8}-[0-9A-F]{3}… invoice\.xml)"}))
        << lines.out;
    // The name is given in capitals, so the filter has to ignore case to find the job.
    const auto narrowed = keep(runJ({"--history", "--profile", util::upperAscii(profile)}, config));
    EXPECT_TRUE(linesMatch(narrowed.out, {R"(.* rejected \[)" + profile + R"(\] invalid-invoice\.xml)"}))
        << narrowed.out;
    // A profile without jobs gives an empty list and status 0, not an error.
    const auto other = keep(runJ({"--history", "--profile", "other"}, config));
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out, "");

    ASSERT_EQ(keep(runJ({"--history", "--format", "json", "--out-file", dir_ / "h.json"}, config)).status, 0);
    const json jobs = json::parse(readBytes(dir_ / "h.json"));
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]["profile"], profile);
    EXPECT_EQ(jobs[0]["keyId"], "demo");
    // A job started without a profile has null here and not an empty string.
    EXPECT_TRUE(jobs[1]["profile"].is_null());

    // Runs before the search below, so that what the deletion prints is searched as well.
    keep(runJ({"--profile-delete", profile}, config));
    // The key is looked for as it stands, in Base64, and in Base64 together with its key id, the
    // form that HTTP Basic authorization uses. A search for the plain text alone would miss the
    // other two.
    for (const std::string& secret : {std::string("demo-key"), util::base64Encode("demo-key"),
                                     util::base64Encode("demo:demo-key")}) {
        EXPECT_EQ(readBytes(journal_).find(secret), std::string::npos) << secret;
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
    }
}

TEST_F(Journal, HistoryRefusesWhatItCannotWrite) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The csv case fails because a file format needs --out-file, which is missing; the last case
    // has a start one day after its end.
    const std::vector<Case> cases{
        {{"--history", "--format", "pdf"}, "unsupported output format: pdf"},
        {{"--history", "--format", "csv"}, "output file not specified"},
        {{"--history", "--range-from", "2026-03-02", "--range-to", "2026-03-01"}, "invalid time range"},
    };
    for (const auto& c : cases) {
        const auto r = runJ(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ERR: " + c.error + "\n");
    }
    const auto off = runJ({"--history"}, {"BRISVAL_JOURNAL=off"});
    EXPECT_EQ(off.err, "ERR: the journal is off (BRISVAL_JOURNAL=off), so there is no history\n");
    EXPECT_TRUE(received().empty());  // the history never asks the service
}

TEST_F(Journal, TheUsersOwnJournalLivesInTheStateFolder) {
    if (testkit::underLauncher()) GTEST_SKIP() << "wine gives Windows programs a LOCALAPPDATA of its own prefix";
    struct Case {
        std::vector<std::string> env;
        std::string folder;
    };
    // In "XDG_STATE_HOME=" + dir_ / "state" the slash binds more tightly than the plus, so the
    // path is formed first and the variable's name is put in front of it.
    const std::vector<Case> cases{
        {{"XDG_STATE_HOME=" + dir_ / "state", "HOME=" + dir_ / "home"}, dir_ / "state/brisval-cli"},
        // A relative XDG_STATE_HOME is no base directory: the default under HOME holds.
        {{"XDG_STATE_HOME=relative", "HOME=" + dir_ / "home"}, dir_ / "home/.local/state/brisval-cli"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = c.env;
        // Left empty, the variable names no journal, and the program falls back on the user's own.
        // The test calls runProcess directly because runJ would add the fixture's journal.
        env.push_back("BRISVAL_JOURNAL=");
        const auto r = testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--history"}, {}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(c.folder + "/journal.sqlite3")) << c.folder;
        // The folders did not exist before, so these are the permissions that the program itself
        // gives.
        EXPECT_EQ(permissions(c.folder), 0700u) << c.folder;
    }
}

TEST_F(Journal, AJournalThatCannotBeCreatedStopsTheRunBeforeItSends) {
    // SQLite creates a missing database file but no missing folder, so opening this path must
    // fail.
    const std::string missing = dir_ / "no-such-folder/journal.sqlite3";
    const auto r = upload(sample("invoice.xml"), {}, {"BRISVAL_JOURNAL=" + testkit::exePath(missing)});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERR: journal " + testkit::exePath(missing) + ": unable to open database file\n");
    // Nothing may go out that can't be recorded, since a later run would then know nothing of it
    // and could send the file twice.
    EXPECT_TRUE(received().empty());
}

TEST_F(Journal, AJournalOnAReadOnlyMediumStopsTheRunBeforeItSends) {
    if (testkit::underLauncher()) GTEST_SKIP() << "the read-only mount is made for a Linux process";
    // This has to happen while the folder is still writable. Otherwise the run below would fail at
    // creating the journal, which is another case than failing to write to an existing one.
    ASSERT_EQ(runJ({"--history"}).status, 0);  // the journal exists, with its tables
    // With sh -c the first argument after the script is $0, here the folder, and the rest is "$@",
    // the command to run. The folder is bound onto itself to become a mount of its own, which can
    // then be made read-only, and exec hands the command's status back.
    const std::string script = "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"";
    // Tries the same mounts with /bin/true first. They need rights that not every machine gives,
    // and without this probe a refused mount would look like a failure of the program. unshare -m
    // keeps the mounts out of the rest of the system.
    const auto probe =
        testkit::runProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, dir_.path(), "/bin/true"});
    if (probe.status != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;

    const auto r = testkit::runProcess(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, dir_.path(), testkit::buildPath("brisval-cli-sandbox"),
         "--upload-invoice", "--key-id", "demo", "--key", "demo-key", "--in-file", sample("invoice.xml")},
        {}, {"BRISVAL_JOURNAL=" + journal_});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(linesMatch(r.err, {"ERR: " + lit("journal " + journal_ + ": ") + ".*"})) << r.err;
    // The program never got as far as waiting for an outcome, so it stopped before its upload and
    // not after it.
    EXPECT_EQ(r.out.find("Waiting"), std::string::npos);
    EXPECT_EQ(requests("POST", kUploadPath), 0u);
}

// Runs that write at the same moment must wait for each other's turn at the journal: none may fail
// on the lock and no record may be lost.
TEST_F(Journal, ParallelRunsShareOneJournal) {
    // Rejected invoices (the service's answer does not matter here) of different bytes each.
    constexpr int kRuns = 6;
    std::vector<std::string> files;
    for (int i = 0; i < kRuns; ++i) {
        files.push_back(dir_ / ("invoice-" + std::to_string(i) + ".xml"));
        // The number in the text gives each file other bytes. Equal files would be stopped by the
        // guard, and the test would no longer be about the shared journal.
        writeBytes(files.back(), "<Faktura>" + std::to_string(i) + "</Faktura>");
    }
    std::vector<std::future<testkit::ProcessResult>> runs;
    // The file name is copied into the task, while the fixture is used by reference. upload
    // changes no member, so the parallel calls don't disturb one another.
    for (const auto& file : files) runs.push_back(std::async(std::launch::async, [&, file] { return upload(file); }));
    for (auto& run : runs) {
        const auto r = run.get();
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const auto asJson = runJ({"--history", "--format", "json", "--out-file", dir_ / "h.json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const json jobs = json::parse(readBytes(dir_ / "h.json"));
    // Six runs, six records: a lost write would show here although every run had ended with 0.
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kRuns));
    for (const auto& job : jobs) EXPECT_EQ(job["outcome"], "rejected") << job.dump();
}


// ---- the guard knows an invoice by KSeF's duplicate key, whatever its bytes ----

// The sample invoice as an accounting system exports it again: another creation time, and
// with replace's pieces in place.
std::string exportedAgain(const std::string& path, const std::string& created,
                          std::vector<std::pair<std::string, std::string>> replace = {}) {
    // Starts from the sample each time, so two exports differ from it and from one another only in
    // the pieces replaced.
    std::string bytes = readBytes(sample("invoice.xml"));
    // The creation time is handled as one more replacement, so a changed sample that no longer
    // holds this time is reported by the check below.
    replace.emplace_back("2026-12-01T08:00:00Z", created);
    for (const auto& [from, to] : replace) {
        const auto at = bytes.find(from);
        // An ASSERT can't be used in a function that returns a value, so the missing piece is
        // reported here and the next line skips the replacement, which would throw for a position
        // of npos.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) bytes.replace(at, from.size(), to);
    }
    writeBytes(path, bytes);
    // The path is returned so that the call can stand directly where a file name is expected.
    return path;
}

// The three parts by which the guard knows an invoice: the seller's NIP, the kind of invoice and
// its number. The text is plain and holds quotation marks, so it goes inside lit() when lines are
// matched.
const std::string kSampleKey = R"(seller NIP 5260250274, RodzajFaktury VAT and P_2 "FV/12/2026")";

TEST_F(Journal, TheSameInvoiceExportedAgainIsRefusedAndACorrectionPasses) {
    const auto first = upload(sample("invoice.xml"));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string id = capture(first.out, "Upload id:    (\\S+)");
    const std::string ksef = capture(first.out, "KSeF number: +(\\S+)");

    // Only the creation time differs from the file sent first. The bytes, and with them any hash
    // of the file, are different, so the refusal must come from the invoice's key.
    const std::string again = exportedAgain(dir_ / "again.xml", "2026-12-01T20:00:00Z");
    const auto refused = upload(again);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(linesMatch(refused.err, {"ERR: " + lit("the invoice with " + kSampleKey +
                                                       " was sent already under upload id " + id + " on ") +
                                         kTime + lit(" and accepted, KSeF number " + ksef +
                                                     "; --resend sends it again")}));
    EXPECT_EQ(requests("POST", kUploadPath), 1u);

    // A correction has a number of its own (and another kind): it goes.
    const auto corrected = upload(exportedAgain(dir_ / "correction.xml", "2026-12-02T09:00:00Z",
                                                {{"<P_2>FV/12/2026<", "<P_2>FV/12/2026/K<"}}));
    // Here only P_2 changes, from FV/12/2026 to FV/12/2026/K, and that is enough for another key.
    // The pattern includes the tag, so the number is replaced in that element.
    EXPECT_EQ(corrected.status, 0) << corrected.err;
    EXPECT_EQ(requests("POST", kUploadPath), 2u);

    const auto resent = upload(again, {"--resend"});
    EXPECT_EQ(resent.status, 0) << resent.err;
    EXPECT_EQ(requests("POST", kUploadPath), 3u);
    // The history shows what went: the three uploads that were sent.
    const auto history = runJ({"--history"});
    EXPECT_EQ(history.status, 0) << history.err;
    // Four uploads were tried and three lines are listed: the refused one left no record.
    EXPECT_EQ(std::ranges::count(history.out, '\n'), 3) << history.out;
}

// An invoice whose upload has no outcome yet (its answer lost) stops another export of it.
TEST_F(Journal, AnExportOfAnInvoiceWithoutAnOutcomeWaitsForIt) {
    fault({{"match", "/box/upload/invoice/"}, {"action", "reset"}});
    const auto lost = upload(sample("invoice.xml"));
    ASSERT_EQ(lost.status, 2);
    const std::string id = capture(lost.out, "Upload id:    (\\S+)");
    ASSERT_FALSE(id.empty()) << lost.out;
    // The first upload is neither accepted nor rejected, so the export might duplicate it. The
    // guard therefore treats it like the same file sent twice, though its bytes differ.
    const auto blocked = upload(exportedAgain(dir_ / "again.xml", "2026-12-01T20:00:00Z"));
    EXPECT_EQ(blocked.status, 2);
    EXPECT_TRUE(linesMatch(blocked.err, {"ERR: " + lit("the invoice with " + kSampleKey +
                                                       " was sent already under upload id " + id + " on ") +
                                         kTime + lit(" and its outcome is unknown; --upload-id " + id +
                                                     " waits for it, --resend sends it again")}));
    EXPECT_EQ(requests("POST", kUploadPath), 1u);
}

TEST_F(Journal, ABatchHoldingAnAcceptedInvoiceIsRefused) {
    const auto first = upload(sample("invoice.xml"));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string id = capture(first.out, "Upload id:    (\\S+)");
    const std::string ksef = capture(first.out, "KSeF number: +(\\S+)");
    const std::string zip = dir_ / "batch.zip";
    // One invoice of the archive is new and the other was accepted before under another creation
    // time. The guard looks inside the archive, and one known invoice is enough to stop all of it.
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                               {"again.xml", exportedAgain(dir_ / "again.xml", "2026-12-01T20:00:00Z")}}));
    const auto refused = runJ(withKeys("--upload-batch", {"--in-file", zip}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(linesMatch(refused.err, {"ERR: " + lit("the invoice with " + kSampleKey +
                                                       " was sent already under upload id " + id + " on ") +
                                         kTime + lit(" and accepted, KSeF number " + ksef +
                                                     "; --resend sends it again")}));
    // The new invoice wasn't sent alone either: no batch request was made.
    EXPECT_EQ(requests("POST", "/api/box/upload/batch"), 0u);
}

// And the other way round: an invoice that a batch sent is known by its own KSeF number.
TEST_F(Journal, AnInvoiceThatAnAcceptedBatchSentIsRefused) {
    const std::string zip = dir_ / "batch.zip";
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                               {"invoice-2.xml", sample("batch/invoice-2.xml")}}));
    const auto batch = runJ(withKeys("--upload-batch", {"--in-file", zip}));
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::string id = capture(batch.out, "Upload id:    (\\S+)");
    // The pattern spans two lines, so the KSeF number is the one that follows FV/14/2026 and not
    // that of the batch's first invoice.
    const std::string second = capture(batch.out, "Invoice number: +FV/14/2026\nInvoice KSeF number: +(\\S+)");
    ASSERT_FALSE(second.empty()) << batch.out;

    std::string bytes = readBytes(sample("batch/invoice-2.xml"));
    // A length of 0 makes this an insertion: the comment goes in front of the root element, which
    // changes the bytes and leaves the invoice's data as it was.
    bytes.replace(bytes.find("<Faktura"), 0, "<!-- exported again -->\n");
    writeBytes(dir_ / "again.xml", bytes);
    const auto refused = upload(dir_ / "again.xml");
    EXPECT_EQ(refused.status, 2);
    // The refusal gives the batch's upload id but the KSeF number of this one invoice, so the
    // journal must hold the invoices of a batch one by one.
    EXPECT_TRUE(linesMatch(refused.err,
                           {"ERR: " +
                            lit("the invoice with seller NIP 5260250274, RodzajFaktury VAT and P_2 \"FV/14/2026\" "
                                "was sent already under upload id " +
                                id + " on ") +
                            kTime + lit(" and accepted, KSeF number " + second + "; --resend sends it again")}));
    // The batch went to its own address, so not even one request is expected at the address for
    // single invoices.
    EXPECT_EQ(requests("POST", kUploadPath), 0u);
}

// The race of the earlier test with files of different bytes. A look-up and record in one step
// isn't enough here if it goes by the file's hash alone: the invoice's key must be part of that
// same step.
TEST_F(Journal, OfRunsStartedTogetherWithTwoExportsOfOneInvoiceExactlyOneSends) {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sandbox_->reset());
        fault({{"match", "/box/upload/invoice/"}, {"action", "reset"}});
        ScratchDir roundDir;
        const std::string journal = testkit::exePath(roundDir / "journal.sqlite3");
        const std::string locked = roundDir / "locked";
        // Written before the lock is taken, so that none of the second for which it is held goes
        // on preparing files.
        const std::vector<std::string> exports{exportedAgain(roundDir / "a.xml", "2026-12-01T20:00:00Z"),
                                               exportedAgain(roundDir / "b.xml", "2026-12-01T21:00:00Z")};
        ASSERT_EQ(testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--history"}, {},
                                      {"BRISVAL_JOURNAL=" + journal})
                      .status,
                  0);
        auto holder = holdJournalLock(roundDir);
        // As in the other race, the future is read here only if the assertion fails, and the
        // regular get() follows after the runs have started.
        ASSERT_TRUE(std::filesystem::exists(locked)) << holder.get().err;
        std::vector<std::future<testkit::ProcessResult>> runs;
        for (const std::string& file : exports)
            runs.push_back(std::async(std::launch::async, [&, file] {
                return testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--upload-invoice", "--key-id",
                                            "demo", "--key", "demo-key", "--in-file", file},
                                           {}, {"TZ=Europe/Warsaw", "BRISVAL_JOURNAL=" + journal});
            }));
        EXPECT_EQ(holder.get().status, 0);
        std::vector<testkit::ProcessResult> results;
        for (auto& run : runs) results.push_back(run.get());
        std::vector<std::string> ids;
        // The sender is again found by the id on its standard output. Which of the two exports
        // wins is left open.
        for (const auto& r : results)
            if (auto id = capture(r.out, "Upload id:    (\\S+)"); !id.empty()) ids.push_back(id);
        ASSERT_EQ(ids.size(), 1u);
        for (const auto& r : results) {
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            if (!r.out.empty()) continue;  // the sender, whose wait was lost
            EXPECT_TRUE(linesMatch(r.err, {"ERR: " + lit("the invoice with " + kSampleKey +
                                                         " was sent already under upload id " + ids[0] + " on ") +
                                           kTime + lit(" and its outcome is unknown; --upload-id " + ids[0] +
                                                       " waits for it, --resend sends it again")}));
        }
        // Both exports together made one POST, so the service saw the invoice once.
        EXPECT_EQ(requests("POST", kUploadPath), 1u);
    }
}

// An export of an invoice whose upload the service said it did not have goes under that id, as
// the same file would: a service that took the first after all refuses the second.
TEST_F(Journal, AnExportOfAnInvoiceNotFoundGoesUnderItsId) {
    // The fault drops the first starting request once. The sandbox then has no job of this id,
    // which the resumed run below learns and records.
    fault({{"match", kUploadPath}, {"method", "POST"}, {"action", "reset"}, {"times", 1}});
    const auto lost = upload(sample("invoice.xml"));
    ASSERT_EQ(lost.status, 2);
    const std::string id = capture(lost.out, "Upload id:    (\\S+)");
    ASSERT_FALSE(id.empty()) << lost.out;
    const auto resumed = runJ(withKeys("--upload-invoice", {"--upload-id", id}));
    ASSERT_EQ(resumed.status, 2);
    // An ASSERT, because the reuse of the id checked below depends on the job being recorded as
    // not sent; an unknown one would block the export.
    ASSERT_NE(resumed.err.find("records it as not sent"), std::string::npos) << resumed.err;

    const auto again = upload(exportedAgain(dir_ / "again.xml", "2026-12-01T20:00:00Z"));
    EXPECT_EQ(again.status, 0) << again.err;
    // The new file takes over the id of a job recorded for other bytes, so the journal finds that
    // job by the invoice's key.
    EXPECT_EQ(capture(again.out, "Upload id:    (\\S+)"), id);
    EXPECT_EQ(requests("POST", kUploadPath), 2u);
}

}  // namespace
}  // namespace upload_e2e
