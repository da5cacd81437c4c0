// --download-metadata end to end: the option checks, paging, truncation, failures that must
// leave the output file alone, and real rows from the sandbox written as CSV and JSON.
#include <gtest/gtest.h>

#include "util/regex.hpp"
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "download_common.hpp"
#include "fake_service.hpp"
#include "sandbox_suite.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/sandbox.hpp"
#include "util/timestamp.hpp"

namespace {

using namespace downloads_e2e;
using testkit::FakeServer;
using testkit::Reply;
using testkit::Sandbox;

// UTF-8 byte order mark. The tests expect it only in front of the semicolon header; the std
// variant and JSON start straight with their text.
const std::string kBom = "\xEF\xBB\xBF";
// Header of the CSV written when no --csv-variant is given: semicolons between columns, CRLF at
// the end. It is compared byte for byte, so a renamed or reordered column must change here and in
// kStdHeader.
const std::string kExcelHeader =
    "issue_date;invoice_number;ksef_number;invoice_type;seller_number;seller_name;buyer_number;buyer_name;"
    "currency;net_amount;vat_amount;gross_amount;invoicing_mode\r\n";
// Same columns in the same order for --csv-variant std, separated by commas.
const std::string kStdHeader =
    "issue_date,invoice_number,ksef_number,invoice_type,seller_number,seller_name,buyer_number,buyer_name,"
    "currency,net_amount,vat_amount,gross_amount,invoicing_mode\r\n";
// The two lines a run prints before it downloads January 2025. Runs that pass no --subject-type
// still expect Subject2 here, so this also pins the default.
const std::string kJan = "Time range:           2025-01-01 - 2025-01-31\nSubject type:         Subject2\n";

// The sandbox of one test, quiet, with the test's options.
util::Result<Sandbox> startSandbox(std::vector<std::string> args = {}) {
    // args is a by-value copy, so the flag is added at the end without touching the caller's
    // options.
    args.insert(args.end(), {"--quiet"});
    return e2e::startOnSandboxPort(args);
}

// Puts the command in front, so a test lists only its options. The test starts its FakeServer on
// kFakePort and queues the replies before calling this.
testkit::ProcessResult runFake(std::vector<std::string> args) {
    args.insert(args.begin(), "--download-metadata");
    return runWithKey("brisval-cli-fake", std::move(args));
}

// Same idea for the sandbox, with the environment fixed to test; requests then arrive under
// /api-test instead of /api.
testkit::ProcessResult runSandbox(std::vector<std::string> args) {
    args.insert(args.begin(), {"--download-metadata", "--env", "test"});
    return runWithKey("brisval-cli-sandbox", std::move(args));
}

// Scripted failure whose three parts must all reach the user, as "Internal problem (code: 500):
// page failed".
Reply serviceError() {
    return Reply(500, R"({"error":{"code":500,"description":"Internal problem","details":"page failed"}})");
}

// ---- checks before any request ----

TEST(DownloadMetadata, ChecksComeInTheirOrderBeforeAnyRequest) {
    // No reply is queued: the server is here only to prove at the end that nothing was sent.
    FakeServer server(kFakePort);
    ScratchDir dir;
    const std::string out = dir / "m.csv";
    // A start after today. With the same day as its end the range is not reversed, so only its
    // lying in the future can make it invalid.
    const std::string future = utcDate(3);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Most cases have more than one fault, and the expected message shows which check runs first:
    // range present, range valid, format, output file. The first case lacks an end, a format and a
    // file, yet only the range is reported. With no --format the error names xml, so that is the
    // default and it is refused here. An empty --out-file counts as none given.
    const std::vector<Case> cases = {
        {{"--range-from", "2025-01-01"}, "time range not specified"},
        {{"--range-to", "2025-01-31", "--format", "csv"}, "time range not specified"},
        {{"--range-from", future, "--range-to", future, "--format", "csv", "--out-file", out}, "invalid time range"},
        {{"--range-from", "2025-02-01", "--range-to", "2025-01-31", "--format", "csv"}, "invalid time range"},
        {{"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--out-file", out},
         "unsupported output format: xml"},
        {{"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "html"},
         "unsupported output format: html"},
        {{"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "pdf"},
         "unsupported output format: pdf"},
        {{"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "csv"}, "output file not specified"},
        {{"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "json", "--out-file", ""},
         "output file not specified"},
    };
    for (const auto& c : cases) {
        auto r = runFake(c.args);
        // Status 2 with nothing on standard output: even the time range line is not printed until
        // all the checks have passed.
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, "ERR: " + c.err + "\n");
    }
    // The client comes first: without credentials nothing else is looked at.
    auto r = run("brisval-cli-fake", {"--download-metadata", "--format", "pdf"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERR: required parameters are missing (env, key-id or key)\n");
    // Checked once after all the runs, so it covers each case and the run without credentials.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(slurp(out));
}

// ---- paging against scripted pages ----

TEST(DownloadMetadata, SendsThePageRequestAndConvertsEveryRow) {
    FakeServer server(kFakePort);
    // The first flag of page() says that more pages follow, the second that the result was
    // truncated. Here the first page asks for another request and the second ends the loop.
    server.enqueue(page({1}, true, false));
    server.enqueue(page({2}, false, false));
    ScratchDir dir;
    const std::string out = dir / "m.json";
    auto r = runFake({"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "json", "--out-file", out});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    // The dots count pages: one page gives three, two give four, three give five. The line break
    // comes only once the last page is in.
    EXPECT_EQ(r.out, kJan + "Downloading metadata....\nMetadata saved to:    " + testkit::exePath(out) + "\nDone\n");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, "/api/invoice/metadata");
        // Both sides are parsed, so key order and spacing do not matter. pageOffset counts pages,
        // not rows: the second request sends 1, not 200. The end day is included up to 23:59:59.
        // Doubled braces are how fmt writes a literal brace.
        EXPECT_EQ(nlohmann::json::parse(requests[i].body),
                  nlohmann::json::parse(
                      fmt::format(R"({{"subjectType":"Subject2","pageOffset":{},"pageSize":200,"sortAsc":true,)"
                                  R"("range":{{"from":"2025-01-01T00:00:00Z","to":"2025-01-31T23:59:59Z"}}}})",
                                  i)));
    }

    // Expected text of one row, already indented for its place in the array. For n = 1 the number
    // ends in 000000000001-01 and the net amount is 101.5, without a padding zero. Times keep six
    // fraction digits and their own offset, and non-ASCII letters are written as they are, not
    // escaped.
    const auto invoice = [](int n) {
        return fmt::format(R"(    {{
      "issueDate": "2025-01-10",
      "permanentStorageDate": "2025-01-31T23:00:00.000000+00:00",
      "invoicingDate": "",
      "acquisitionDate": "2025-01-10T10:11:12.345678+01:00",
      "ksefNumber": "5265877635-20250110-{:012X}-{:02X}",
      "invoiceNumber": "FV/{}/2025",
      "seller": {{
        "nip": "5265877635",
        "name": "ABC Sp. z o.o."
      }},
      "buyer": {{
        "identifier": {{
          "type": "",
          "value": "1111111111"
        }},
        "name": "Łąka; \"Nowa\""
      }},
      "netAmount": {},
      "grossAmount": {},
      "vatAmount": 23.12,
      "currency": "PLN",
      "invoicingMode": "online",
      "invoiceType": "VAT",
      "formCode": {{
        "systemCode": "",
        "schemaVersion": "",
        "value": ""
      }},
      "isSelfInvoicing": false,
      "hasAttachment": false,
      "invoiceHash": "",
      "thirdSubjects": []
    }})",
                           n, n, n, n == 1 ? "101.5" : "102.5", n == 1 ? "124.62" : "125.62");
    };
    // Rows of both pages land in a single array in page order, and the file ends at the closing
    // brace with no line break. A missing file shows up as "<missing>" in the failure message.
    EXPECT_EQ(slurp(out).value_or("<missing>"),
              "{\n  \"invoices\": [\n" + invoice(1) + ",\n" + invoice(2) + "\n  ]\n}");
}

// Truncated, but with no further page: the run succeeds and keeps all three rows. The next test
// has the same flag with more pages remaining, and that combination is the error.
TEST(DownloadMetadata, ATruncatedLastPageIsSaved) {
    FakeServer server(kFakePort);
    server.enqueue(page({1, 2}, true, false));
    server.enqueue(page({3}, false, true));
    ScratchDir dir;
    const std::string out = dir / "m.csv";
    auto r = runFake({"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "csv", "--csv-variant",
                      "std", "--out-file", out});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kJan + "Downloading metadata....\nMetadata saved to:    " + testkit::exePath(out) + "\nDone\n");
    // No byte order mark in this variant.
    std::string expected = kStdHeader;
    // The buyer name holds quotes, so the field is quoted and each inner quote doubled. For n = 3
    // the row has FV/3/2025, net 103.5 and gross 126.62.
    for (int n : {1, 2, 3})
        expected += fmt::format(
            "2025-01-10,FV/{}/2025,5265877635-20250110-{:012X}-{:02X},VAT,5265877635,ABC Sp. z o.o.,1111111111,"
            "\"Łąka; \"\"Nowa\"\"\",PLN,{}.5,23.12,{}.62,online\r\n",
            n, n, n, 100 + n, 123 + n);
    EXPECT_EQ(slurp(out).value_or("<missing>"), expected);
}

TEST(DownloadMetadata, TruncationWhileMorePagesRemainSavesNothing) {
    FakeServer server(kFakePort);
    server.enqueue(page({1}, true, false));
    // Truncated and more to come, so the rows can't be complete and the run gives up.
    server.enqueue(page({2}, true, true));
    ScratchDir dir;
    const std::string out = dir / "m.csv";
    // Old content makes a premature truncation or overwrite of the output file visible.
    spill(out, "earlier run");
    auto r = runFake({"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "csv", "--out-file", out});
    EXPECT_EQ(r.status, 2);
    // No line break after the dots, because the download did not finish. The fourth dot is there
    // although the second page was rejected.
    EXPECT_EQ(r.out, kJan + "Downloading metadata....");
    EXPECT_EQ(r.err, "ERR: time range is too big, try again with smaller one\n");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(slurp(out), "earlier run");
}

TEST(DownloadMetadata, AServiceErrorOnTheSecondPageLeavesTheFileAlone) {
    // Covers both starting states: a file that exists must keep its content, and one that doesn't
    // must not appear. Server and folder live inside the loop body, so the port is free again
    // before the next round binds it.
    for (const bool existed : {false, true}) {
        FakeServer server(kFakePort);
        server.enqueue(page({1}, true, false));
        server.enqueue(serviceError());
        ScratchDir dir;
        const std::string out = dir / "m.json";
        if (existed) spill(out, "earlier run");
        auto r =
            runFake({"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", "json", "--out-file", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, kJan + "Downloading metadata....");
        EXPECT_EQ(r.err, "ERR: Internal problem (code: 500): page failed\n");
        EXPECT_EQ(server.requests().size(), 2u);
        // slurp gives an empty optional for a missing file, which keeps "no file" apart from
        // "empty file".
        EXPECT_EQ(slurp(out), existed ? std::optional<std::string>("earlier run") : std::nullopt);
    }
}

TEST(DownloadMetadata, AnUnwritableOutputFileFailsAfterTheLastPage) {
    FakeServer server(kFakePort);
    ScratchDir dir;
    struct Case {
        const char* format;
        const char* prefix;
    };
    // The two writers fail at different steps, so each format has its own message prefix.
    for (const Case c : {Case{"csv", "ERR: create file: "}, Case{"json", "ERR: write file: "}}) {
        // One server serves both rounds, so each round queues the single page it will use.
        server.enqueue(page({1}, false, false));
        // The parent folder does not exist, and the run is expected to fail rather than create it.
        const std::string out = dir / "missing/m.out";
        auto r = runFake(
            {"--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format", c.format, "--out-file", out});
        EXPECT_EQ(r.status, 2);
        // Three dots and a line break: the page was fetched in full before the file was touched.
        EXPECT_EQ(r.out, kJan + "Downloading metadata...\n");
        // rfind from position 0 tests for a prefix. Only the prefix and the path are pinned, since
        // the rest of the message may vary between systems.
        EXPECT_EQ(r.err.rfind(c.prefix, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(testkit::exePath(out)), std::string::npos) << r.err;
    }
}

// ---- the sandbox's own data ----

std::string sandboxFrom() { return utcDate(-90); }

TEST(DownloadMetadataSandbox, OnePageOfRealRowsAsJson) {
    auto sandbox = startSandbox({"--ready-after", "0"});
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    ScratchDir dir;
    const std::string out = dir / "m.json";
    auto r =
        runSandbox({"--range-from", sandboxFrom(), "--range-to", utcDate(0), "--format", "json", "--out-file", out});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nDownloading metadata...\nMetadata saved to:    " + testkit::exePath(out) + "\nDone\n"),
              std::string::npos)
        << r.out;

    // The sandbox's own records are the reference the saved rows are compared with.
    auto stored = sandbox->invoices();
    ASSERT_TRUE(stored) << stored.error().message();
    std::map<std::string, nlohmann::json> byNumber;
    // Indexed by number, because the stored order need not be that of the file.
    for (const auto& s : *stored) byNumber[s["ksefNumber"]] = s;

    // Parsing with exceptions off turns bad text into a discarded value, and a missing file into
    // null; both then fail the check below instead of throwing.
    const auto saved = nlohmann::json::parse(slurp(out).value_or("null"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    const auto& invoices = saved["invoices"];
    ASSERT_EQ(invoices.size(), 32u);  // every seeded firm sells to us once
    // Exactly six fraction digits and a numeric offset; a time ending in Z would not match.
    const std::regex timeForm(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d)");
    std::optional<util::Timestamp> previous;
    for (const auto& got : invoices) {
        // Must stop the test here: operator[] on the map would otherwise insert an empty record
        // for an unknown number.
        ASSERT_TRUE(byNumber.contains(got["ksefNumber"])) << got.dump();
        const auto& want = byNumber[got["ksefNumber"]];
        for (const char* key : {"issueDate", "invoiceNumber", "netAmount", "vatAmount", "grossAmount", "currency",
                                "invoicingMode", "invoiceType"})
            EXPECT_EQ(got[key], want[key]) << key;
        EXPECT_EQ(got["seller"], want["seller"]);
        EXPECT_EQ(got["buyer"]["name"], want["buyer"]["name"]);
        EXPECT_EQ(got["buyer"]["identifier"]["value"], want["buyer"]["identifier"]["value"]);
        // Expected empty whatever the sandbox stores, so it is checked against a literal and not
        // against want.
        EXPECT_EQ(got["buyer"]["identifier"]["type"], "");
        EXPECT_EQ(got["thirdSubjects"], nlohmann::json::array());
        for (const char* key : {"acquisitionDate", "permanentStorageDate"}) {
            const std::string text = got[key];
            EXPECT_TRUE(std::regex_match(text, timeForm)) << text;
            auto ours = util::parseRfc3339(text);
            auto theirs = util::parseRfc3339(want[key].get<std::string>());
            ASSERT_TRUE(ours && theirs) << text;
            EXPECT_EQ(ours->unixSeconds, theirs->unixSeconds) << text;
            // The file holds microseconds, so finer digits are cut from both sides: 123456789 and
            // 123456000 nanoseconds both give 123456.
            EXPECT_EQ(ours->nanos / 1000, theirs->nanos / 1000) << text;
            // The same instant is not enough: the offset must be kept, not converted to UTC.
            EXPECT_EQ(ours->offsetSeconds, theirs->offsetSeconds) << text;
        }
        auto acquired = util::parseRfc3339(got["acquisitionDate"].get<std::string>());
        ASSERT_TRUE(acquired);
        if (previous) {
            // Only a strictly earlier time fails, so rows acquired at the same moment may stand
            // next to each other.
            EXPECT_FALSE(before(*acquired, *previous)) << "ascending order";
        }
        previous = *acquired;
    }
}

// With 450 seeded invoices 418 are sales, which at 200 a page makes 200 + 200 + 18, so three
// requests.
TEST(DownloadMetadataSandbox, ThreePagesSendOffsetsZeroOneTwo) {
    auto sandbox = startSandbox({"--seed-count", "450"});
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    ScratchDir dir;
    const std::string out = dir / "m.csv";
    auto r = runSandbox({"--subject-type", "Subject1", "--range-from", sandboxFrom(), "--range-to", utcDate(0),
                         "--format", "csv", "--out-file", out});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Subject type:         Subject1\nDownloading metadata.....\nMetadata saved to:"),
              std::string::npos)
        << r.out;

    auto log = sandbox->received();
    ASSERT_TRUE(log) << log.error().message();
    std::vector<int> offsets;
    for (const auto& request : *log) {
        // The log must hold nothing but metadata requests; any other call would fail here or add
        // an extra offset.
        EXPECT_EQ(request["path"], "/api-test/invoice/metadata");
        const auto body = nlohmann::json::parse(request["body"].get<std::string>());
        offsets.push_back(body["pageOffset"]);
        EXPECT_EQ(body["pageSize"], 200);
        EXPECT_EQ(body["sortAsc"], true);
    }
    EXPECT_EQ(offsets, (std::vector<int>{0, 1, 2}));

    // Every invoice we sold is in the file once (418 = 450 seeded - 32 bought).
    const std::string csv = slurp(out).value_or("");
    // Stops before the row checks if the file is missing or does not start with the mark and the
    // default header.
    ASSERT_EQ(csv.rfind(kBom + kExcelHeader, 0), 0u);
    auto stored = sandbox->invoices();
    ASSERT_TRUE(stored);
    std::size_t sold = 0;
    for (const auto& s : *stored) {
        if (s["seller"]["name"] != "Przykładowa Firma Testowa sp. z o.o.") continue;
        ++sold;
        // The separators on both sides make this match a whole column value, not part of a longer
        // one.
        EXPECT_NE(csv.find(";" + s["ksefNumber"].get<std::string>() + ";"), std::string::npos);
    }
    // Keeps the loop honest: if the name filter matched nothing, the searches above would pass
    // without checking a row.
    EXPECT_EQ(sold, 418u);
}

// Two runs at once into one file: each writes its own whole file beside it and moves it into
// place, so the file is one of them whole (here both hold the same rows), and nothing is left
// beside it.
TEST(DownloadMetadataSandbox, TwoRunsAtOnceIntoOneFileLeaveOneWholeFile) {
    auto sandbox = startSandbox({"--seed-count", "450"});
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    ScratchDir dir;
    // Both threads call this and share dir by reference; that works because the futures are
    // collected before dir goes out of scope.
    const auto into = [&](const std::string& file) {
        return runSandbox({"--subject-type", "Subject1", "--range-from", sandboxFrom(), "--range-to", utcDate(0),
                           "--format", "csv", "--out-file", dir / file});
    };
    // A run with no rival gives the content that the concurrent runs must reproduce.
    ASSERT_EQ(into("alone.csv").status, 0);
    const std::string alone = slurp(dir / "alone.csv").value_or("");
    ASSERT_FALSE(alone.empty());
    // In the first round m.csv does not exist yet; in the later ones it does, so replacing an
    // existing file is covered too.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The async policy forces a thread of its own. With the default policy the call could wait
        // until get(), and the runs would follow each other instead of overlapping.
        auto first = std::async(std::launch::async, into, "m.csv");
        auto second = std::async(std::launch::async, into, "m.csv");
        // Both runs must have ended before the file and folder are looked at; otherwise a working
        // file still in use would count as left over.
        const auto a = first.get(), b = second.get();
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(slurp(dir / "m.csv").value_or(""), alone);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        // alone.csv is from the reference run; any further name would be a working file left
        // behind.
        EXPECT_EQ(names, (std::set<std::string>{"alone.csv", "m.csv"}));
    }
}

TEST(DownloadMetadataSandbox, AnEmptyRangeWritesTheHeaderOrAnEmptyList) {
    auto sandbox = startSandbox();
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    ScratchDir dir;
    const std::vector<std::string> range{"--range-from", "2020-01-01", "--range-to", "2020-01-31"};
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    // No rows is still a success: CSV gets its header alone and JSON an empty array on one line.
    const std::vector<Case> cases = {
        {{"--format", "csv"}, kBom + kExcelHeader},
        {{"--format", "csv", "--csv-variant", "std"}, kStdHeader},
        {{"--format", "json"}, "{\n  \"invoices\": []\n}"},
    };
    for (const auto& c : cases) {
        // The same name in each round, so every later run must fully replace the file before it.
        const std::string out = dir / "empty.out";
        auto args = range;
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--out-file", out});
        auto r = runSandbox(args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Three dots: one page is requested even though it comes back empty.
        EXPECT_EQ(r.out,
                  "Time range:           2020-01-01 - 2020-01-31\nSubject type:         Subject2\n"
                  "Downloading metadata...\nMetadata saved to:    " +
                      testkit::exePath(out) + "\nDone\n");
        EXPECT_EQ(slurp(out).value_or("<missing>"), c.file);
    }
}

TEST(DownloadMetadataSandbox, TruncationOnTheFirstPageCreatesNoFile) {
    // The limit of 100 rows is well below the 418 sales this seed yields, so the very first answer
    // is truncated.
    auto sandbox = startSandbox({"--seed-count", "450", "--row-limit", "100"});
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    ScratchDir dir;
    const std::string out = dir / "m.csv";
    auto r = runSandbox({"--subject-type", "Subject1", "--range-from", sandboxFrom(), "--range-to", utcDate(0),
                         "--format", "csv", "--out-file", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.ends_with("Subject type:         Subject1\nDownloading metadata...")) << r.out;
    EXPECT_EQ(r.err, "ERR: time range is too big, try again with smaller one\n");
    EXPECT_FALSE(slurp(out).has_value());
    // The run stops at once and does not ask for a second page.
    EXPECT_EQ(sandbox->received()->size(), 1u);
}

TEST(DownloadMetadataSandbox, AFutureEndIsCappedBeforeItIsShownAndSent) {
    auto sandbox = startSandbox();
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    ScratchDir dir;
    const std::string out = dir / "m.json";
    // The date is taken before and after the run, because midnight UTC may pass in between; either
    // one is accepted in the printed line.
    const std::string before = utcDate(0);
    const auto started = std::chrono::system_clock::now();
    auto r =
        runSandbox({"--range-from", sandboxFrom(), "--range-to", utcDate(20), "--format", "json", "--out-file", out});
    const std::string after = utcDate(0);
    const auto finished = std::chrono::system_clock::now();
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    const std::string line = "Time range:           " + sandboxFrom() + " - ";
    EXPECT_TRUE(r.out.starts_with(line + before + "\n") || r.out.starts_with(line + after + "\n")) << r.out;

    auto log = sandbox->received();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 1u);
    const auto body = nlohmann::json::parse((*log)[0]["body"].get<std::string>());
    auto to = util::parseRfc3339(body["range"]["to"].get<std::string>());
    ASSERT_TRUE(to) << body.dump();
    // Drops the fraction, as the sent time has none.
    const auto seconds = [](auto t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    // The run's "now" in whole seconds, less ten seconds.
    EXPECT_GE(to->unixSeconds, seconds(started) - 11);
    // A run finished at 1000.7 counts as 1000, so the end sent is at most 990. This side needs no
    // slack, since the run read its clock before finished was taken; the lower bound allows one
    // second more.
    EXPECT_LE(to->unixSeconds, seconds(finished) - 10);
    EXPECT_EQ(to->nanos, 0);
}

}  // namespace
