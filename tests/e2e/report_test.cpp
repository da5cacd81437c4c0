// --report FILE end to end: every command's report against the sandbox, the report of a run
// that the scan stopped, of a failure before and after the service was reached and of the
// retries of a run (against the fake service), and a report file that cannot be written. Every
// report is checked against docs/report.schema.json and for the bytes of the key; the console
// stays as it is without --report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "ports.hpp"
#include "samples.hpp"
#include "sandbox_suite.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/report_schema.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/sha256.hpp"
#include "util/timestamp.hpp"

namespace {

using downloads_e2e::utcDate;
using nlohmann::json;
using testkit::exePath;
using testkit::Reply;
using testkit::ScratchDir;

const std::string kKeyId = "demo";
const std::string kKey = "demo-key";

std::optional<std::string> slurp(const std::string& path) {
    auto bytes = util::readFile(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// The report at path, once the schema has passed it and its bytes were searched for the key
// (as given, and as the Authorization header carries it). Null when there is none.
json checkedReport(const std::string& path, const std::string& keyId = kKeyId, const std::string& key = kKey) {
    const auto bytes = slurp(path);
    if (!bytes) {
        ADD_FAILURE() << "no report at " << path;
        return nullptr;
    }
    EXPECT_EQ(testkit::reportSchemaProblems(path), "") << *bytes;
    EXPECT_EQ(bytes->find(key), std::string::npos) << *bytes;
    EXPECT_EQ(bytes->find(util::base64Encode(keyId + ":" + key)), std::string::npos) << *bytes;
    json report = json::parse(*bytes, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << *bytes;
    return report;
}

// A report's entry of the file at path: its name as the program names it, its size and digest.
void expectFile(const json& entry, const std::string& path) {
    const auto bytes = slurp(path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_EQ(entry, (json{{"path", exePath(path)}, {"size", bytes->size()}, {"sha256", util::sha256Hex(*bytes)}}));
}

// The group of the first match of pattern in text, or "".
std::string capture(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) && m.size() > 1 ? m[1].str() : std::string();
}

// The error line and its cause line on standard error as the report holds them.
json errorOf(const std::string& err) {
    if (err.empty()) return nullptr;
    const json cause =
        err.find("\n  cause: ") == std::string::npos ? json(nullptr) : json(capture(err, "\n  cause: (.*)\n"));
    return {{"message", capture(err, "^ERR: (.*)\n")}, {"cause", cause}};
}

// The invoices as the console's status lines show them, in their order.
json consoleInvoices(const std::string& out) {
    json invoices = json::array();
    const std::regex block(
        "Invoice status code:        (\\d+)\nInvoice status description: (.*)\nInvoice status details:     (.*)\n"
        "(Invoice number:           (.*)\nInvoice KSeF number:      (.*)\n)?");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), block); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        invoices.push_back({{"statusCode", std::stoi(m[1])},
                            {"statusDescription", m[2]},
                            {"statusDetails", m[3]},
                            {"invoiceNumber", m[4].matched ? json(m[5]) : json(nullptr)},
                            {"ksefNumber", m[4].matched ? json(m[6]) : json(nullptr)}});
    }
    return invoices;
}

// The same of the report's invoices (details of none shown as empty, as the console shows them).
json shownOf(const json& reported) {
    json invoices = json::array();
    for (const json& i : reported) {
        const bool accepted = i["statusCode"] == 200;
        invoices.push_back({{"statusCode", i["statusCode"]},
                            {"statusDescription", i["statusDescription"]},
                            {"statusDetails", i["statusDetails"].is_null() ? json("") : i["statusDetails"]},
                            {"invoiceNumber", accepted ? i["invoiceNumber"] : json(nullptr)},
                            {"ksefNumber", accepted ? i["ksefNumber"] : json(nullptr)}});
    }
    return invoices;
}

std::vector<std::string> withKey(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--key-id", kKeyId, "--key", kKey});
    return args;
}

// ---- against the sandbox ----

class Report : public e2e::SandboxSuite {
protected:
    // brisval-cli-sandbox in UTC with the test's own journal, which runs of one test share.
    testkit::ProcessResult run(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        env.push_back("TZ=UTC");
        env.push_back("BRISVAL_JOURNAL=" + exePath(dir_ / "journal.sqlite3"));
        env.push_back("XDG_CONFIG_HOME=" + dir_ / "config");
        return testkit::runProcess(args, {}, env);
    }

    // The run with "--report <report>" added, whose console must be the run's without it.
    testkit::ProcessResult reported(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        const auto plain = run(args, env);
        args.insert(args.end(), {"--report", reportFile()});
        auto r = run(args, env);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(r.err, plain.err);
        EXPECT_EQ(r.status, plain.status);
        return r;
    }

    std::string reportFile() const { return dir_ / "report.json"; }

    json receivedPaths() {
        json paths = json::array();
        auto log = sandbox().received();
        EXPECT_TRUE(log);
        if (log)
            for (const auto& entry : *log) paths.push_back(entry["path"]);
        return paths;
    }

    // The facts of the run every report holds, as they are for the sandbox's account.
    static void expectRun(const json& r, const std::string& command, int status, const json& keyId = kKeyId) {
        EXPECT_EQ(r["version"], 1);
        EXPECT_EQ(r["program"], "brisval-cli");
        EXPECT_EQ(r["programVersion"], "1.2.3");
        EXPECT_EQ(r["command"], command);
        EXPECT_EQ(r["profile"], nullptr);
        EXPECT_EQ(r["environment"], "prod");
        EXPECT_EQ(r["keyId"], keyId);
        EXPECT_EQ(r["exitStatus"], status);
        EXPECT_LE(r["startedAt"].get<std::string>(), r["endedAt"].get<std::string>());
        EXPECT_TRUE(r["startedAt"].get<std::string>().ends_with("+00:00")) << r["startedAt"];
    }

    ScratchDir dir_;
};

TEST_F(Report, UploadInvoiceAccepted) {
    const std::string upo = dir_ / "upo.xml";
    const auto r = run(withKey(
        {"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--out-file", upo, "--report", reportFile()}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json report = checkedReport(reportFile());
    expectRun(report, "--upload-invoice", 0);
    EXPECT_EQ(report["error"], nullptr);
    EXPECT_EQ(report["job"], (json{{"kind", "upload-invoice"},
                                   {"id", capture(r.out, "Upload id:    (\\S+)")},
                                   {"sessionId", capture(r.out, "Session id:   (\\S+)")}}));
    ASSERT_EQ(report["invoices"].size(), 1u);
    EXPECT_EQ(shownOf(report["invoices"]), consoleInvoices(r.out));
    EXPECT_EQ(report["invoices"][0]["invoiceNumber"], "FV/12/2026");
    EXPECT_EQ(report["invoices"][0]["file"], nullptr);
    EXPECT_EQ(report["invoices"][0]["alreadySaved"], nullptr);
    // The date is the one the service keeps for the invoice, the same instant the console shows.
    auto stored = sandbox().invoices();
    ASSERT_TRUE(stored);
    std::string acquired;
    for (const auto& invoice : *stored)
        if (invoice["ksefNumber"] == report["invoices"][0]["ksefNumber"]) acquired = invoice["acquisitionDate"];
    // (RFC 3339 both, the report's fraction without trailing zeros).
    const auto shown = util::parseRfc3339(report["invoices"][0]["acquisitionDate"].get<std::string>());
    const auto kept = util::parseRfc3339(acquired);
    ASSERT_TRUE(shown && kept) << report["invoices"][0]["acquisitionDate"] << " " << acquired;
    EXPECT_TRUE(sameInstant(*shown, *kept)) << report["invoices"][0]["acquisitionDate"] << " " << acquired;
    EXPECT_EQ(shown->offsetSeconds, kept->offsetSeconds);
    ASSERT_EQ(report["files"].size(), 1u);
    expectFile(report["files"][0], upo);
    EXPECT_EQ(report["metadataRows"], nullptr);
    EXPECT_EQ(report["jobs"], json::array());
    EXPECT_EQ(report["retries"], json::array());
}

TEST_F(Report, UploadBatchShowsEveryInvoiceInTheServicesOrder) {
    const std::string zip = dir_ / "batch.zip";
    const auto zipped = testkit::runProcess({"/usr/bin/python3", "-c",
                                             "import sys, zipfile\n"
                                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                             "    z.write(sys.argv[2], 'a.xml'); z.write(sys.argv[3], 'b.xml')\n",
                                             zip, e2e::sample("invoice.xml"), e2e::sample("invalid-invoice.xml")});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    const auto r = run(withKey({"--upload-batch", "--in-file", zip, "--report", reportFile()}));
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = checkedReport(reportFile());
    expectRun(report, "--upload-batch", 0);
    EXPECT_EQ(report["job"]["kind"], "upload-batch");
    EXPECT_EQ(report["job"]["id"], capture(r.out, "Upload id:    (\\S+)"));
    ASSERT_EQ(report["invoices"].size(), 2u);
    EXPECT_EQ(shownOf(report["invoices"]), consoleInvoices(r.out));
    EXPECT_EQ(report["invoices"][0]["statusCode"], 200);
    EXPECT_EQ(report["invoices"][1]["statusCode"], 450);
    EXPECT_EQ(report["files"], json::array());  // no --out-file: no UPO saved
}

TEST_F(Report, DownloadMetadataCountsTheRowsOfItsFile) {
    const std::string csv = dir_ / "rows.csv";
    const auto r = reported(withKey({"--download-metadata", "--range-from", "2020-01-01", "--range-to", "2020-02-01",
                                     "--format", "csv", "--csv-variant", "std", "--out-file", csv}));
    // A range of its own seeds, so that the count is known: none in 2020, the header alone.
    ASSERT_EQ(r.status, 0) << r.err;
    json report = checkedReport(reportFile());
    expectRun(report, "--download-metadata", 0);
    EXPECT_EQ(report["metadataRows"], 0);
    ASSERT_EQ(report["files"].size(), 1u);
    expectFile(report["files"][0], csv);
    EXPECT_EQ(report["job"], nullptr);

    // The seeds of the last three months, as JSON, whose invoices are counted exactly.
    const std::string rows = dir_ / "rows.json";
    const auto full = reported(withKey({"--download-metadata", "--range-from", utcDate(-90), "--range-to", utcDate(0),
                                        "--format", "json", "--out-file", rows}));
    ASSERT_EQ(full.status, 0) << full.err;
    report = checkedReport(reportFile());
    const json saved = json::parse(slurp(rows).value_or(""), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    ASSERT_FALSE(saved["invoices"].empty());
    EXPECT_EQ(report["metadataRows"], saved["invoices"].size());
    expectFile(report["files"][0], rows);
}

// Every invoice with the file it is in, new or saved before; every file written, the index too.
// On Windows the page may go on another drive than the files it shows: it links each by its
// absolute file: address then.
TEST_F(Report, APageOnAnotherDriveLinksTheFilesByTheirFileAddress) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!testkit::underLauncher() || !prefix) GTEST_SKIP() << "drives are Windows's";
    // wine's drive C: is a folder of its prefix; the test's own folder is on Z:.
    const std::string folder = "brisval-page-" + std::to_string(::getpid());
    const std::filesystem::path onC = std::filesystem::path(prefix) / "drive_c" / folder;
    std::filesystem::create_directories(onC);
    const std::string plain = dir_ / "plain";
    const auto r = run(withKey({"--download-invoices", "--range-from", utcDate(-90), "--range-to", utcDate(0),
                                "--out-dir", plain, "--report", "C:\\" + folder + "\\night.html"}));
    const std::string page = slurp(onC / "night.html").value_or("");
    std::filesystem::remove_all(onC);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator(plain)) {
        if (entry.path().filename() == "_metadata.json") continue;
        std::string address = exePath(entry.path().string());
        std::ranges::replace(address, '\\', '/');
        expected.insert("file:///" + address);
    }
    ASSERT_FALSE(expected.empty());
    std::set<std::string> links;
    for (std::size_t at = 0; (at = page.find("<a href=\"", at)) != std::string::npos;) {
        at += 9;
        links.insert(page.substr(at, page.find('"', at) - at));
    }
    EXPECT_EQ(links, expected) << page;
}

TEST_F(Report, DownloadInvoicesNamesEveryFileNewOrSavedBefore) {
    const std::vector<std::string> order{"--download-invoices", "--range-from", utcDate(-90), "--range-to", utcDate(0)};
    const std::string plain = dir_ / "plain";
    auto args = withKey(order);
    args.insert(args.end(), {"--out-dir", plain, "--report", reportFile()});
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    json report = checkedReport(reportFile());
    expectRun(report, "--download-invoices", 0);
    EXPECT_EQ(report["job"], (json{{"kind", "download-invoices"},
                                   {"id", capture(r.out, "Invoices download id: (\\S+)")},
                                   {"sessionId", nullptr}}));
    ASSERT_FALSE(report["invoices"].empty());
    EXPECT_EQ(report["files"].size(), report["invoices"].size() + 1);
    // The range asked for: from the first day's start to now at the latest (the end comes back
    // from the future).
    EXPECT_EQ(report["range"]["from"].get<std::string>().substr(0, 19), utcDate(-90) + "T00:00:00") << report["range"];
    EXPECT_EQ(report["range"]["sinceLast"], false);
    const auto to = util::parseRfc3339(report["range"]["to"].get<std::string>());
    const auto ended = util::parseRfc3339(report["endedAt"].get<std::string>());
    ASSERT_TRUE(to && ended) << report["range"];
    EXPECT_LE(to->unixSeconds, ended->unixSeconds) << report["range"];
    // Each invoice as the archive's index tells of it: its number, seller, amount and issue date.
    const json index = json::parse(slurp(plain + "/_metadata.json").value_or(""), nullptr, false);
    ASSERT_TRUE(index.is_object());
    std::map<std::string, json> indexed;
    for (const json& entry : index["invoices"]) indexed[entry["ksefNumber"]] = entry;
    for (const json& invoice : report["invoices"]) {
        const std::string ksef = invoice["ksefNumber"];
        const json& entry = indexed[ksef];
        EXPECT_EQ(invoice, (json{{"invoiceNumber", entry["invoiceNumber"]},
                                 {"ksefNumber", ksef},
                                 {"statusCode", nullptr},
                                 {"statusDescription", nullptr},
                                 {"statusDetails", nullptr},
                                 {"acquisitionDate", nullptr},
                                 {"file", exePath(plain + "/" + ksef + ".xml")},
                                 {"alreadySaved", false},
                                 {"seller", entry["seller"]["name"]},
                                 {"sellerNip", entry["seller"]["nip"]},
                                 {"grossAmount", entry["grossAmount"]},
                                 {"currency", entry["currency"]},
                                 {"issueDate", entry["issueDate"]}}));
    }
    for (std::size_t i = 0; i + 1 < report["files"].size(); ++i)
        expectFile(report["files"][i], plain + "/" + report["invoices"][i]["ksefNumber"].get<std::string>() + ".xml");
    expectFile(report["files"].back(), plain + "/_metadata.json");

    // Named by seller and number: the invoice numbers the console shows; a second run finds
    // every invoice saved and writes only the index.
    const std::string named = dir_ / "named";
    args = withKey(order);
    args.insert(args.end(), {"--out-dir", named, "--file-name", "seller-num", "--report", reportFile()});
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "again" : "first");
        const auto n = run(args);
        ASSERT_EQ(n.status, 0) << n.err;
        report = checkedReport(reportFile());
        std::vector<std::string> shown;
        const std::regex numberLine("Invoice number: (.*)\n");
        for (auto it = std::sregex_iterator(n.out.begin(), n.out.end(), numberLine); it != std::sregex_iterator(); ++it)
            shown.push_back((*it)[1]);
        ASSERT_EQ(report["invoices"].size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const json& invoice = report["invoices"][i];
            EXPECT_EQ(invoice["invoiceNumber"], shown[i]);
            EXPECT_TRUE(invoice["seller"].is_string()) << invoice;
            EXPECT_TRUE(invoice["grossAmount"].is_number()) << invoice;
            EXPECT_EQ(invoice["alreadySaved"], again);
            const std::string file = invoice["file"];
            EXPECT_TRUE(file.starts_with(exePath(named))) << file;
            EXPECT_EQ(again, n.out.find("Already saved as " + file + "\n") != std::string::npos) << file;
        }
        EXPECT_EQ(report["files"].size(), again ? 1u : shown.size() + 1);
        expectFile(report["files"].back(), named + "/_metadata.json");
    }
}

TEST_F(Report, VisualizationsNameTheirFile) {
    struct Row {
        const char* command;
        std::string input;
        const char* format;
    };
    for (const Row& row : {Row{"--invoice-visualize", e2e::sample("invoice.xml"), "html"},
                           Row{"--upo-visualize", e2e::sample("upo.xml"), "pdf"}}) {
        SCOPED_TRACE(row.command);
        const std::string out = dir_ / (std::string("out.") + row.format);
        const auto r =
            reported(withKey({row.command, "--in-file", row.input, "--format", row.format, "--out-file", out}));
        ASSERT_EQ(r.status, 0) << r.err;
        const json report = checkedReport(reportFile());
        expectRun(report, row.command, 0);
        ASSERT_EQ(report["files"].size(), 1u);
        expectFile(report["files"][0], out);
        EXPECT_EQ(report["invoices"], json::array());
    }
}

// The jobs a history lists are the objects of its JSON form.
TEST_F(Report, HistoryListsItsJobs) {
    const auto upload = run(withKey({"--upload-invoice", "--in-file", e2e::sample("invoice.xml")}));
    ASSERT_EQ(upload.status, 0) << upload.err;
    const std::string file = dir_ / "history.json";
    const auto r = reported({"--history", "--format", "json", "--out-file", file});
    ASSERT_EQ(r.status, 0) << r.err;
    json report = checkedReport(reportFile());
    expectRun(report, "--history", 0, nullptr);
    const json listed = json::parse(slurp(file).value_or(""), nullptr, false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"], capture(upload.out, "Upload id:    (\\S+)"));
    EXPECT_EQ(report["jobs"], listed);
    ASSERT_EQ(report["files"].size(), 1u);
    expectFile(report["files"][0], file);

    const auto lines = reported({"--history"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    report = checkedReport(reportFile());
    EXPECT_EQ(report["jobs"], listed);
    EXPECT_EQ(report["files"], json::array());
}

// "{date}" in a report's name is the run's local date, so each morning keeps its own page. The
// zone is one whose date differs from UTC's at this hour: Kiritimati (UTC+14, no summer time)
// from 10:00 UTC on, Pago Pago (UTC-11, none either) before 11:00.
TEST_F(Report, TheDateInAReportsNameIsTheRunsLocalDate) {
    const util::Timestamp now = util::platform::now();
    const bool late = (now.unixSeconds % 86400) >= 10 * 3600;
    const auto r = testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--history", "--report",
                                        dir_ / "night-{date}.json", "--report", dir_ / "night-{date}.html"},
                                       {}, {late ? "TZ=Pacific/Kiritimati" : "TZ=Pacific/Pago_Pago",
                                            "BRISVAL_JOURNAL=" + exePath(dir_ / "journal.sqlite3")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string date = util::formatDate({now.unixSeconds, 0, late ? 14 * 3600 : -11 * 3600});
    ASSERT_NE(date, util::formatDate({now.unixSeconds, 0, 0}));
    EXPECT_EQ(checkedReport(dir_ / ("night-" + date + ".json"), kKeyId, kKey)["command"], "--history");
    EXPECT_TRUE(slurp(dir_ / ("night-" + date + ".html")).has_value()) << date;
    EXPECT_FALSE(slurp(dir_ / "night-{date}.json").has_value());
}

TEST_F(Report, HelpAndVersion) {
    for (const std::string command : {"--help", "--version"}) {
        SCOPED_TRACE(command);
        const auto r = reported({command});
        EXPECT_EQ(r.status, 0);
        const json report = checkedReport(reportFile());
        expectRun(report, command, 0, nullptr);
        EXPECT_EQ(report["error"], nullptr);
    }
}

// The scan stops before any handler runs: the report is written all the same, also when
// --report comes after the word that stopped it, and the console is the scan's own.
TEST_F(Report, RunsThatTheScanStopped) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string command;
        bool behindToo = true;  // false: a switch that would take --report for its value is last
    };
    const std::vector<Row> rows{
        {"a value of no list", {"--upload-invoice", "--env", "bogus"}, {}, 1, "--upload-invoice"},
        {"a switch without its value", {"--download-metadata", "--retry"}, {}, 1, "--download-metadata", false},
        {"a date that does not exist",
         {"--download-metadata", "--range-from", "2026-13-01"},
         {},
         2,
         "--download-metadata"},
        {"BRISVAL_RETRY not a number", {"--upload-batch"}, {"BRISVAL_RETRY=many"}, 2, "--upload-batch"},
        {"no command", {"--env", "test"}, {}, 0, "--help"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        // The report switch ahead of the words, read before the scan stops, and behind them, past
        // the word where it stops.
        for (const bool ahead : {true, false}) {
            if (!ahead && !row.behindToo) continue;
            std::filesystem::remove(reportFile());
            const auto plain = run(args, row.env);
            std::vector<std::string> with = args;
            with.insert(ahead ? with.begin() : with.end(), {"--report", reportFile()});
            const auto r = run(with, row.env);
            EXPECT_EQ(r.status, row.status);
            EXPECT_EQ(r.out, plain.out);
            EXPECT_EQ(r.err, plain.err);
            const json report = checkedReport(reportFile());
            EXPECT_EQ(report["exitStatus"], row.status);
            EXPECT_EQ(report["command"], row.command);
            EXPECT_EQ(report["error"], errorOf(r.err));
            EXPECT_EQ(report["job"], nullptr);
        }
    }
    EXPECT_EQ(receivedPaths(), json::array());
}

TEST_F(Report, AFailureBeforeAnythingIsSent) {
    const auto r = reported({"--upload-invoice", "--in-file", e2e::sample("invoice.xml")},
                            {"BRISVAL_API_KEY_ID=", "BRISVAL_API_KEY="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERR: required parameters are missing (env, key-id or key)\n");
    const json report = checkedReport(reportFile());
    expectRun(report, "--upload-invoice", 2, nullptr);
    EXPECT_EQ(report["error"],
              (json{{"message", "required parameters are missing (env, key-id or key)"}, {"cause", nullptr}}));
    EXPECT_EQ(report["job"], nullptr);
    EXPECT_EQ(receivedPaths(), json::array());
}

// The service answered the status poll with errors: the job, the retry and the error that
// ended the run are all in the report.
TEST_F(Report, AFailureAfterTheServiceWasReachedWithItsRetry) {
    ASSERT_TRUE(
        sandbox().addFault({{"match", "/box/upload/invoice/"}, {"status", 503}, {"headers", {{"Retry-After", "0"}}}}));
    ASSERT_TRUE(sandbox().addFault({{"match", "/box/upload/invoice/"}, {"status", 500}}));
    const auto r = run(withKey(
        {"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--retry", "1", "--report", reportFile()}));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Service unavailable (503): retrying in 1 s, try 2 of 2\n"), std::string::npos) << r.out;
    const json report = checkedReport(reportFile());
    expectRun(report, "--upload-invoice", 2);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(report["error"], errorOf(r.err));
    EXPECT_EQ(report["job"]["id"], capture(r.out, "Upload id:    (\\S+)"));
    EXPECT_EQ(report["job"]["sessionId"], nullptr);
    EXPECT_EQ(report["invoices"], json::array());
    ASSERT_EQ(report["retries"].size(), 1u);
    json retry = report["retries"][0];
    EXPECT_TRUE(retry["at"] >= report["startedAt"] && retry["at"] <= report["endedAt"]) << retry;
    retry.erase("at");
    // "Retry-After: 0" keeps the first pause of 1 s, of which the upper half is drawn.
    EXPECT_GE(retry["waitMilliseconds"], 500);
    EXPECT_LE(retry["waitMilliseconds"], 1000);
    retry.erase("waitMilliseconds");
    EXPECT_EQ(retry,
              (json{{"reason", "Service unavailable (503)"}, {"httpStatus", 503}, {"attempt", 2}, {"attempts", 2}}));
}

// A report file that cannot be written stops the run before it does anything; the error line
// says so.
TEST_F(Report, AReportFileThatCannotBeWritten) {
    std::filesystem::create_directory(dir_ / "folder");
    struct Row {
        std::string file;
        std::string reason;
    };
    for (const Row& row :
         {Row{dir_ / "missing/report.json", "no such file or directory"}, Row{dir_ / "folder", "is a directory"}}) {
        SCOPED_TRACE(row.file);
        const auto r =
            run(withKey({"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--report", row.file}));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERR: write report: open " + exePath(row.file) + ": " + row.reason + "\n");
    }
    EXPECT_EQ(receivedPaths(), json::array());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// Of two reports, one that cannot be written stops the run before anything is sent, and the
// other is not made either.
TEST_F(Report, OneOfTwoReportsThatCannotBeWrittenStopsTheRun) {
    const std::string page = dir_ / "missing/night.html";
    const auto r = run(withKey(
        {"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--report", reportFile(), "--report", page}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERR: write report: open " + exePath(page) + ": no such file or directory\n");
    EXPECT_EQ(receivedPaths(), json::array());
    EXPECT_FALSE(std::filesystem::exists(reportFile()));
}

// Two runs at once with one report: the file is one run's whole report, and nothing is left
// beside it.
TEST_F(Report, TwoRunsAtOnceIntoOneReportLeaveOneWholeReport) {
    const auto once = [&] { return run({"--version", "--report", reportFile()}); };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = std::async(std::launch::async, once);
        auto second = std::async(std::launch::async, once);
        EXPECT_EQ(first.get().status, 0);
        EXPECT_EQ(second.get().status, 0);
        EXPECT_EQ(checkedReport(reportFile())["command"], "--version");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            if (entry.path().filename() != "config") names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"report.json"});
    }
}

// The report replaces an earlier one whole and leaves nothing beside it.
TEST_F(Report, AnEarlierReportIsReplacedWhole) {
    ASSERT_TRUE(util::writeFile(reportFile(), std::string(100000, 'x')));
    const auto r = run({"--version", "--report", reportFile()});
    EXPECT_EQ(r.status, 0);
    const json report = checkedReport(reportFile());
    EXPECT_EQ(report["command"], "--version");
    std::vector<std::string> names;
    // (config is the runs' configuration folder, where wine now and then makes its menus.)
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        if (entry.path().filename() != "config") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"report.json"});
}

// ---- against the fake service ----

// A key id and key of the run's environment, with bytes of their own to search for.
const std::string kOwnKeyId = "Zakład-7";
const std::string kOwnKey = "Sekret-źdźbło-42";

testkit::ProcessResult runFake(std::vector<std::string> args, const ScratchDir& dir) {
    args.insert(args.begin(), testkit::buildPath("brisval-cli-fake"));
    return testkit::runProcess(
        args, {},
        {"TZ=UTC", "BRISVAL_API_KEY_ID=" + kOwnKeyId, "BRISVAL_API_KEY=" + kOwnKey,
         "BRISVAL_JOURNAL=" + exePath(dir / "journal.sqlite3"), "XDG_CONFIG_HOME=" + dir / "config"});
}

// No service listens: the upload's id is shown and recorded, then the start fails for want of
// a connection, tried once more.
TEST(ReportFake, NoConnectionIsAFailureWithItsCause) {
    ScratchDir dir;
    const auto r = runFake(
        {"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--retry", "1", "--report", dir / "report.json"},
        dir);
    EXPECT_EQ(r.status, 2);
    const json report = checkedReport(dir / "report.json", kOwnKeyId, kOwnKey);
    EXPECT_EQ(report["keyId"], kOwnKeyId);
    EXPECT_EQ(report["exitStatus"], 2);
    ASSERT_NE(r.err.find("\n  cause: "), std::string::npos) << r.err;
    EXPECT_EQ(report["error"], errorOf(r.err));
    EXPECT_EQ(report["job"]["id"], capture(r.out, "Upload id:    (\\S+)"));
    ASSERT_EQ(report["retries"].size(), 1u);
    const json& retry = report["retries"][0];
    EXPECT_EQ(retry["reason"], "No connection");
    EXPECT_EQ(retry["httpStatus"], nullptr);
    EXPECT_EQ(retry["attempt"], 2);
    EXPECT_EQ(retry["attempts"], 2);
    // The first pause is 1 s, of which the upper half is drawn.
    EXPECT_GE(retry["waitMilliseconds"], 500);
    EXPECT_LE(retry["waitMilliseconds"], 1000);
}

TEST(ReportFake, EveryRetryOfTheRunInOrder) {
    ScratchDir dir;
    testkit::FakeServer server(e2e::kFakePort);
    Reply busy(429, "");
    busy.headers.emplace_back("Retry-After", "0");
    Reply unavailable(503, "");
    unavailable.headers.emplace_back("Retry-After", "0");
    server.enqueue(busy);
    server.enqueue(unavailable);
    server.enqueue(Reply(200, "%PDF-1.7", "application/pdf"));
    const auto r = runFake({"--upo-visualize", "--in-file", e2e::sample("upo.xml"), "--format", "pdf", "--out-file",
                            dir / "upo.pdf", "--retry", "4", "--report", dir / "report.json"},
                           dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = checkedReport(dir / "report.json", kOwnKeyId, kOwnKey);
    json retries = report["retries"];
    // "Retry-After: 0" keeps the backoff: 1 s and 2 s, of which the upper half is drawn.
    ASSERT_EQ(retries.size(), 2u);
    for (std::size_t i = 0; i < retries.size(); ++i) {
        EXPECT_GE(retries[i]["waitMilliseconds"], 500 << i);
        EXPECT_LE(retries[i]["waitMilliseconds"], 1000 << i);
        retries[i].erase("waitMilliseconds");
        retries[i].erase("at");
    }
    EXPECT_EQ(retries,
              (json{{{"reason", "Service busy (429)"}, {"httpStatus", 429}, {"attempt", 2}, {"attempts", 5}},
                    {{"reason", "Service unavailable (503)"}, {"httpStatus", 503}, {"attempt", 3}, {"attempts", 5}}}));
    expectFile(report["files"][0], dir / "upo.pdf");
}

}  // namespace
