// The run's report: its JSON form (checked against the schema that ships), the scope that makes
// it the report of the run on one thread, the error lines and retries it hears of.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "cli/common/console.hpp"
#include "cli/jobs/retry.hpp"
#include "cli/jobs/run_report.hpp"
#include "testkit/report_schema.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace cli {
namespace {

// The offset changes only how the moment is written, not which moment it is: 1'766'138'400 reads
// 11:00:00 with 3600 and would read 10:00:00 with 0.
util::Timestamp at(std::int64_t unixSeconds, std::int32_t nanos, std::int32_t offsetSeconds) {
    util::Timestamp t;
    t.unixSeconds = unixSeconds;
    t.nanos = nanos;
    t.offsetSeconds = offsetSeconds;
    return t;
}

// The order is program, version, command, profile, environment and key id. The empty profile comes
// out as null in the JSON, not as "".
const RunIdentity kRun{"brisval-cli", "1.2.3", "--upload-batch", "", "test", "kid"};

// The schema's verdict on a report's text.
std::string problems(const std::string& json) {
    // The schema check reads a file, so the text goes through a scratch directory first. An empty
    // result means that it fits. If the file can't be written, that error's message is returned
    // instead, so a test expecting "" fails rather than passing unchecked.
    testkit::ScratchDir dir;
    if (auto written = util::writeFile(dir / "report.json", json); !written) return written.error().message();
    return testkit::reportSchemaProblems(dir / "report.json");
}

// A fact that was not recorded is null and a list without entries is [], so each key is there
// whatever the run did. The error stays null even with exit status 1: it comes from a recorded
// failure, not from the status.
TEST(RunReport, NothingRecordedIsAReportOfEmptyLists) {
    const RunReport report(at(1'766'138'400, 0, 3600));
    const std::string json =
        report.json({"brisval-cli", "1.2.3", "--help", "", "prod", ""}, 1, at(1'766'138'401, 0, 3600));
    EXPECT_EQ(json, R"j({
  "version": 1,
  "program": "brisval-cli",
  "programVersion": "1.2.3",
  "command": "--help",
  "profile": null,
  "environment": "prod",
  "keyId": null,
  "startedAt": "2025-12-19T11:00:00.000000+01:00",
  "endedAt": "2025-12-19T11:00:01.000000+01:00",
  "exitStatus": 1,
  "error": null,
  "job": null,
  "serviceJobs": [],
  "invoices": [],
  "files": [],
  "metadataRows": null,
  "jobs": [],
  "retries": [],
  "companies": [],
  "range": null,
  "messages": []
}
)j");
    EXPECT_EQ(problems(json), "");
}

// Facts are recorded here in a different order from the one in which the report writes them, so
// the expected text also pins the order of the sections.
TEST(RunReport, EveryFactInItsPlace) {
    RunReport report(at(1'766'138'400, 250'000'000, 3600));
    // Of two jobs (windows of one run, say) the report's job is the last; both are listed.
    report.job(journal::JobKind::downloadInvoices, "7d0c2f4e-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
    report.job(journal::JobKind::uploadBatch, "0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e");
    // The session goes to the job recorded last, so it shows up under "job" with the batch upload;
    // the entries of "serviceJobs" carry no session.
    report.session("20261219-SO-1");
    client::InvoiceInfo accepted;
    accepted.Status.Code = 200;
    accepted.Status.Description = "Invoice accepted";
    accepted.InvoiceNumber = "FV/1";
    accepted.KsefNumber = "5265877635-20261219-0100A1B2C3D4-E5";
    accepted.AcquisitionDate = at(1'766'138'405, 123'456'700, 0);
    // A status says nothing about a saved copy, so file, seller, amount and the like are null in
    // this entry.
    report.invoiceStatus(accepted);
    client::InvoiceInfo rejected;
    rejected.Status.Code = 450;
    // Number, KSeF number and acquisition date are left unset and have to come out as null. The
    // details carry quotes and a line break, which the JSON must escape.
    rejected.Status.Description = "Invoice rejected";
    rejected.Status.Details = "P_2: \"missing\"\n";
    report.invoiceStatus(rejected);
    // The reverse of a status entry: the blank fields become null status values, while path,
    // seller and amount are filled. The three calls give three entries in the order they were
    // made.
    report.invoiceSaved({"FV/2",
                         "5265877635-20261219-0100A1B2C3D4-E6",
                         {},
                         {},
                         {},
                         {},
                         "out/FV_2.pdf",
                         true,
                         "Hurtownia Łódź",
                         "5265877635",
                         1230.5,
                         "PLN",
                         "2025-12-18"});
    report.range({at(1'766'012'400, 0, 3600), at(1'766'138'399, 0, 3600), true});
    // Takes the content itself, so size and digest come from these three bytes; no upo.xml has to
    // exist.
    report.fileWritten("upo.xml", "abc");
    // Zero rows is a result and is written as 0, unlike the null of a run that recorded no count.
    report.metadataRows(0);
    journal::Job listed;
    listed.id = "7d0c2f4e-1a2b-4c3d-8e9f-0a1b2c3d4e5f";
    listed.kind = journal::JobKind::downloadInvoices;
    listed.startedAt = "2026-12-18T10:00:00+01:00";
    listed.env = "prod";
    listed.keyId = "kid";
    report.jobsListed(std::vector<journal::Job>{listed});
    report.retried({"2025-12-19T11:00:02.000000+01:00", "Service busy (429)", 429, 2, 5, 30000});
    // A company's entry can hold the whole report of its own run, parsed back from JSON. It is
    // nested with its keys in the same order as at the top, which the exact comparison at the end
    // relies on. The second company has no report and gets null there.
    report.company(
        {"acme", 0, "acme: done, Metadata saved to:    acme.json", std::nullopt,
         record::OrderedJson::parse(RunReport(at(1'766'138'400, 0, 3600))
                                        .json({"brisval-cli", "1.2.3", "--download-metadata", "acme", "test", "kid"}, 0,
                                              at(1'766'138'401, 0, 3600)))});
    report.company(
        {"beta", 2, "beta: failed (status 2), ERR: no profile named beta", "no profile named beta", std::nullopt});
    report.failed("5005: Funkcja wygenerowała wyjątek", "the certificate is not trusted");
    // The first failure stays the report's error; this later one must not replace it, as the
    // expected message and cause show.
    report.failed("a second line", std::nullopt);
    report.message({"mail", "anna@example.com", true, std::nullopt});
    report.message({"webhook", "https://hooks.example.com/...", false, "answered 500"});

    const std::string json = report.json(kRun, 2, at(1'766'138'460, 0, 3600));
    EXPECT_EQ(problems(json), "");
    // The first match is the report's own error, since those of the companies and messages come
    // further down.
    const auto from = json.find("\"error\"");
    // The opening quote keeps this from matching inside "serviceJobs". The listed jobs themselves
    // are left out of the exact comparisons and only looked at in part below.
    const auto to = json.find("\"jobs\"");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(json.substr(0, from), R"j({
  "version": 1,
  "program": "brisval-cli",
  "programVersion": "1.2.3",
  "command": "--upload-batch",
  "profile": null,
  "environment": "test",
  "keyId": "kid",
  "startedAt": "2025-12-19T11:00:00.250000+01:00",
  "endedAt": "2025-12-19T11:01:00.000000+01:00",
  "exitStatus": 2,
  )j");
    // The fraction has six digits and gets a seventh when the time needs it: 250'000'000 ns was
    // written .250000 above, 123'456'700 ns is .1234567 here. An offset of 0 is written as Z.
    EXPECT_EQ(json.substr(from, to - from), R"j("error": {
    "message": "5005: Funkcja wygenerowała wyjątek",
    "cause": "the certificate is not trusted"
  },
  "job": {
    "kind": "upload-batch",
    "id": "0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e",
    "sessionId": "20261219-SO-1"
  },
  "serviceJobs": [
    {
      "kind": "download-invoices",
      "id": "7d0c2f4e-1a2b-4c3d-8e9f-0a1b2c3d4e5f"
    },
    {
      "kind": "upload-batch",
      "id": "0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e"
    }
  ],
  "invoices": [
    {
      "invoiceNumber": "FV/1",
      "ksefNumber": "5265877635-20261219-0100A1B2C3D4-E5",
      "statusCode": 200,
      "statusDescription": "Invoice accepted",
      "statusDetails": null,
      "acquisitionDate": "2025-12-19T10:00:05.1234567Z",
      "file": null,
      "alreadySaved": null,
      "seller": null,
      "sellerNip": null,
      "grossAmount": null,
      "currency": null,
      "issueDate": null
    },
    {
      "invoiceNumber": null,
      "ksefNumber": null,
      "statusCode": 450,
      "statusDescription": "Invoice rejected",
      "statusDetails": "P_2: \"missing\"\n",
      "acquisitionDate": null,
      "file": null,
      "alreadySaved": null,
      "seller": null,
      "sellerNip": null,
      "grossAmount": null,
      "currency": null,
      "issueDate": null
    },
    {
      "invoiceNumber": "FV/2",
      "ksefNumber": "5265877635-20261219-0100A1B2C3D4-E6",
      "statusCode": null,
      "statusDescription": null,
      "statusDetails": null,
      "acquisitionDate": null,
      "file": "out/FV_2.pdf",
      "alreadySaved": true,
      "seller": "Hurtownia Łódź",
      "sellerNip": "5265877635",
      "grossAmount": 1230.5,
      "currency": "PLN",
      "issueDate": "2025-12-18"
    }
  ],
  "files": [
    {
      "path": "upo.xml",
      "size": 3,
      "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
    }
  ],
  "metadataRows": 0,
  )j");
    // The listed job is written as the history's JSON writes it.
    EXPECT_NE(json.find(R"j("id": "7d0c2f4e-1a2b-4c3d-8e9f-0a1b2c3d4e5f")j"), std::string::npos);
    // No other section writes this key, so finding it shows that the listed job was written out,
    // even though no outcome was set on it.
    EXPECT_NE(json.find(R"j("outcome": )j"), std::string::npos);
    EXPECT_TRUE(json.ends_with(R"j("retries": [
    {
      "at": "2025-12-19T11:00:02.000000+01:00",
      "reason": "Service busy (429)",
      "httpStatus": 429,
      "attempt": 2,
      "attempts": 5,
      "waitMilliseconds": 30000
    }
  ],
  "companies": [
    {
      "profile": "acme",
      "exitStatus": 0,
      "summary": "acme: done, Metadata saved to:    acme.json",
      "error": null,
      "report": {
        "version": 1,
        "program": "brisval-cli",
        "programVersion": "1.2.3",
        "command": "--download-metadata",
        "profile": "acme",
        "environment": "test",
        "keyId": "kid",
        "startedAt": "2025-12-19T11:00:00.000000+01:00",
        "endedAt": "2025-12-19T11:00:01.000000+01:00",
        "exitStatus": 0,
        "error": null,
        "job": null,
        "serviceJobs": [],
        "invoices": [],
        "files": [],
        "metadataRows": null,
        "jobs": [],
        "retries": [],
        "companies": [],
        "range": null,
        "messages": []
      }
    },
    {
      "profile": "beta",
      "exitStatus": 2,
      "summary": "beta: failed (status 2), ERR: no profile named beta",
      "error": "no profile named beta",
      "report": null
    }
  ],
  "range": {
    "from": "2025-12-18T00:00:00.000000+01:00",
    "to": "2025-12-19T10:59:59.000000+01:00",
    "sinceLast": true
  },
  "messages": [
    {
      "kind": "mail",
      "to": "anna@example.com",
      "sent": true,
      "error": null
    },
    {
      "kind": "webhook",
      "to": "https://hooks.example.com/...",
      "sent": false,
      "error": "answered 500"
    }
  ]
}
)j")) << json;
}

// A file named by the user may be a device: it is reported without reading it back.
TEST(RunReport, AFileReadBackForItsDigestUnlessItIsNoRegularFile) {
    // The digest needs the file's content, so only a regular file is opened for it. The others are
    // still listed, with size and digest both null.
    testkit::ScratchDir dir;
    ASSERT_TRUE(util::writeFile(dir / "rows.csv", "abc"));
    RunReport report(util::platform::now());
    report.fileWrittenAt(dir / "rows.csv");
    report.fileWrittenAt("/dev/null");
    report.fileWrittenAt(dir.path());
    // A pipe without a writer would keep a reader waiting for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    report.fileWrittenAt(dir / "pipe");
    const std::string json = report.json(kRun, 0, util::platform::now());
    // The raw string spans the line break, so it ties the digest to the size right before it, and
    // the indentation has to match the report's exactly.
    EXPECT_NE(json.find(R"j("size": 3,
      "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")j"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"j("path": "/dev/null",
      "size": null,
      "sha256": null)j"),
              std::string::npos)
        << json;
    // The slash binds tighter than the plus, so the path of the pipe is built first and then
    // joined to the quoted key.
    EXPECT_NE(json.find("\"path\": \"" + dir / "pipe" + R"j(",
      "size": null,
      "sha256": null)j"),
              std::string::npos)
        << json;
    EXPECT_EQ(problems(json), "");
}

TEST(ReportScope, TheRunsReportOnItsThreadOnly) {
    EXPECT_EQ(runReport(), nullptr);
    RunReport outer(util::platform::now());
    RunReport inner(util::platform::now());
    {
        // Scopes nest: a new one hides the report before it, and its end brings that one back. The
        // inner block exists to end b while a is still open.
        const ReportScope a(outer);
        EXPECT_EQ(runReport(), &outer);
        {
            const ReportScope b(inner);
            EXPECT_EQ(runReport(), &inner);
        }
        EXPECT_EQ(runReport(), &outer);
        // Starts as a non-null pointer, so the null checked below must have been written by the
        // thread.
        RunReport* seen = &outer;
        // The join comes before seen is read, which keeps the two threads from touching it at
        // once. The new thread finds no report although a scope is open on the thread that started
        // it.
        std::thread([&seen] { seen = runReport(); }).join();
        EXPECT_EQ(seen, nullptr);
    }
    EXPECT_EQ(runReport(), nullptr);
}

// Every error line reaches the report of its run, as shown, and the console's lines stay as they are.
TEST(ReportScope, ErrorLinesOfItsRunAreKept) {
    util::platform::initConsole();
    RunReport report(util::platform::now());
    RunReport other(util::platform::now());
    ::testing::internal::CaptureStderr();
    {
        const ReportScope scope(report);
        // Joined at once, so its line is sure to be the first in the captured text. Standard error
        // is shared by both threads while the reports are not: this failure belongs to other.
        std::thread([&other] {
            const ReportScope own(other);
            (void)fail("on another thread");
        }).join();
        // The hex escape ends at the bracket, which is no hex digit, so the cause holds a real
        // escape character. Console and report both show it as the four visible characters \x1b,
        // so a terminal does not act on it.
        const util::Error err = util::Error::withCause("5005: Funkcja", util::Error("no route\x1b[2J"));
        EXPECT_EQ(fail(err), 2);
        (void)fail("later");
    }
    (void)fail("after the run");
    // The last line was raised after the scope had ended: it is still printed, with no report to
    // receive it.
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        "ERR: on another thread\nERR: 5005: Funkcja\n  cause: no route\\x1b[2J\nERR: later\nERR: after the run\n");
    const std::string json = report.json(kRun, 2, util::platform::now());
    // The backslash is doubled here because JSON escapes it once more. "later" was recorded too
    // but did not displace the first error.
    EXPECT_NE(json.find(R"j("error": {
    "message": "5005: Funkcja",
    "cause": "no route\\x1b[2J"
  })j"),
              std::string::npos)
        << json;
    EXPECT_NE(other.json(kRun, 2, util::platform::now()).find(R"j("message": "on another thread",
    "cause": null)j"),
              std::string::npos);
}

// A retry is reported as its line says it: why, the try that follows and the pause.
TEST(ReportScope, RetriesOfItsRunAreKept) {
    struct Row {
        const char* name;
        // The flags of the second row are those of a connection that failed before the request
        // left, hence "No connection" and a null status. In the first row the status alone is
        // enough for another try.
        TryEnding ending;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"busy, the wait named",
         {429, false, false, false, std::chrono::seconds(30)},
         R"j("reason": "Service busy (429)",
      "httpStatus": 429,
      "attempt": 2,
      "attempts": 4,
      "waitMilliseconds": 30000)j"},
        {"no connection",
         {std::nullopt, true, false, false, std::nullopt},
         R"j("reason": "No connection",
      "httpStatus": null,
      "attempt": 2,
      "attempts": 4,
      "waitMilliseconds": 750)j"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh report for each row, so the expected text can't be found in an entry left by the
        // row before.
        RunReport report(util::platform::now());
        RetryPlan plan;
        plan.limit = 3;
        // After one try the step is 1 s, so 0.5 gives 500 ms + 250 ms, the 750 in the second row.
        // In the first row the named 30 s is longer and becomes 30000.
        plan.jitter = [] { return 0.5; };
        int paused = 0;
        plan.pause = [&paused](std::chrono::nanoseconds) { ++paused; };
        plan.notice = [](std::string_view) {};
        // announce() is not handed a report; it finds the one that this scope has set for the
        // thread. Declared after the report, the scope also ends before it.
        const ReportScope scope(report);
        // One try made and a limit of 3 give attempt 2 of 4. decide() only works out the next
        // step; the pause and the entry in the report come from announce().
        const Decision next = decide(plan, 1, row.ending);
        ASSERT_EQ(next.kind, Decision::again);
        announce(plan, next);
        EXPECT_EQ(paused, 1);
        const std::string json = report.json(kRun, 0, util::platform::now());
        EXPECT_NE(json.find(row.expected), std::string::npos) << json;
        EXPECT_EQ(problems(json), "");
    }
}

}  // namespace
}  // namespace cli
