// --since-last end to end against the sandbox: the first run needs --range-from, a later one
// starts a day before the end of the last run that ended well for the same place, a failed run
// does not move the start, and another place, format or subject type is a first run of its own.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "download_common.hpp"
#include "sandbox_suite.hpp"
#include "testkit/process.hpp"
#include "testkit/report_schema.hpp"
#include "util/timestamp.hpp"

namespace {

using namespace downloads_e2e;
using nlohmann::json;

class SinceLast : public e2e::SandboxSuite {
protected:
    // brisval-cli-sandbox with the demo key, in UTC, with this test's journal.
    testkit::ProcessResult cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> all{
            testkit::buildPath("brisval-cli-sandbox"), "--env", "test", "--key-id", "demo", "--key", "demo-key"};
        all.insert(all.end(), args.begin(), args.end());
        env.push_back("TZ=UTC");
        if (std::none_of(env.begin(), env.end(),
                         [](const std::string& e) { return e.starts_with("BRISVAL_JOURNAL="); }))
            env.push_back("BRISVAL_JOURNAL=" + testkit::exePath(dir_ / "journal.sqlite3"));
        return testkit::runProcess(all, dir_.path(), env);
    }
    testkit::ProcessResult metadata(std::vector<std::string> more, const std::string& out = "m.json") {
        std::vector<std::string> args{"--download-metadata",       "--since-last", "--format", "json", "--out-file",
                                      testkit::exePath(dir_ / out)};
        args.insert(args.end(), more.begin(), more.end());
        return cli(args);
    }
    // The journal's jobs, oldest first; the report of their listing is a valid one.
    json jobs() {
        const auto r = cli({"--history", "--format", "json", "--out-file", testkit::exePath(dir_ / "h.json"),
                            "--report", testkit::exePath(dir_ / "h-report.json")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testkit::reportSchemaProblems(dir_ / "h-report.json"), "");
        return json::parse(slurp(dir_ / "h.json").value_or("[]"));
    }
    static std::int64_t unix(const json& text) {
        return util::parseRfc3339(text.get<std::string>()).value().unixSeconds;
    }

    ScratchDir dir_;
};

const std::string kFirstRun = "ERR: no earlier run of this download saved here: give --range-from for the first run\n";

TEST_F(SinceLast, TheFirstRunNeedsRangeFromAndALaterOneStartsADayBeforeTheLastEnd) {
    const auto first = metadata({});
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(first.err, kFirstRun);
    EXPECT_TRUE(sandbox().received()->empty());

    const auto started = metadata({"--range-from", utcDate(-30)});
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_EQ(started.out.rfind("Time range:           " + utcDate(-30) + " - " + utcDate(0) + "\n", 0), 0u)
        << started.out;

    // --range-from serves the first run only: the journal's start wins from then on.
    const auto next = metadata({"--range-from", utcDate(-60)});
    ASSERT_EQ(next.status, 0) << next.err;
    const json all = jobs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["command"], "download-metadata");
    EXPECT_EQ(all[0]["outcome"], "saved");
    EXPECT_EQ(all[0]["format"], "json");
    EXPECT_EQ(unix(all[1]["rangeFrom"]), unix(all[0]["rangeTo"]) - 24 * 3600);
    EXPECT_GE(unix(all[1]["rangeTo"]), unix(all[0]["rangeTo"]));
    EXPECT_EQ(next.out.rfind("Time range:           " + utcDate(-1) + " - " + utcDate(0) + "\n", 0), 0u) << next.out;
}

TEST_F(SinceLast, AFailedRunDoesNotMoveTheStart) {
    ASSERT_EQ(metadata({"--range-from", utcDate(-30)}).status, 0);
    ASSERT_TRUE(sandbox().addFault({{"match", "/invoice/metadata"}, {"status", 500}, {"times", 1}}));
    const auto failed = metadata({});
    EXPECT_EQ(failed.status, 2);
    const auto after = metadata({});
    ASSERT_EQ(after.status, 0) << after.err;
    const json all = jobs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]["outcome"], "failed");
    EXPECT_EQ(unix(all[2]["rangeFrom"]), unix(all[0]["rangeTo"]) - 24 * 3600);
}

TEST_F(SinceLast, AnotherPlaceFormatOrSubjectIsAFirstRunOfItsOwn) {
    ASSERT_EQ(metadata({"--range-from", utcDate(-30)}).status, 0);
    const std::vector<std::vector<std::string>> others{
        {"--download-metadata", "--since-last", "--format", "json", "--out-file",
         testkit::exePath(dir_ / "other.json")},
        {"--download-metadata", "--since-last", "--format", "csv", "--out-file", testkit::exePath(dir_ / "m.json")},
        {"--download-metadata", "--since-last", "--format", "json", "--subject-type", "Subject1", "--out-file",
         testkit::exePath(dir_ / "m.json")},
        {"--download-invoices", "--since-last", "--out-dir", testkit::exePath(dir_.path())},
    };
    for (const auto& args : others) {
        SCOPED_TRACE(args.back());
        const auto r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, kFirstRun);
    }
    // The same file named another way is the same place.
    const auto same = cli({"--download-metadata", "--since-last", "--format", "json", "--out-file", "./m.json"});
    EXPECT_EQ(same.status, 0) << same.err;
}

TEST_F(SinceLast, AnInvoiceDownloadStartsWhereTheLastEndedAndSkipsWhatIsSaved) {
    const std::string out = testkit::exePath(dir_ / "invoices");
    const auto first = cli({"--download-invoices", "--since-last", "--range-from", utcDate(-30), "--out-dir", out});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto next = cli({"--download-invoices", "--since-last", "--out-dir", out});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out.find("Time range:           " + utcDate(-1) + " - " + utcDate(0) + "\n"), 0u) << next.out;
    const json all = jobs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(unix(all[1]["rangeFrom"]), unix(all[0]["rangeTo"]) - 24 * 3600);
}

// The morning after: a --since-last run brings the day it overlaps with the run before again.
// Its report says those invoices were saved already, and its page only counts them beside the
// new ones, which it lists by issue date.
TEST_F(SinceLast, TheMorningPageCountsTheOverlapDayAndListsWhatIsNew) {
    // Which invoices the service has on which day, from a download of the whole month.
    const std::string probe = testkit::exePath(dir_ / "probe");
    ASSERT_EQ(cli({"--download-invoices", "--range-from", utcDate(-30), "--range-to", utcDate(0), "--out-dir", probe})
                  .status,
              0);
    const json index = json::parse(slurp(dir_ / "probe/_metadata.json").value_or("{}"));
    std::vector<std::string> days;
    for (const json& invoice : index["invoices"]) days.push_back(invoice["acquisitionDate"].get<std::string>().substr(0, 10));
    std::ranges::sort(days);
    ASSERT_GE(days.size(), 2u);
    // The last run ends on a day that has an invoice and is followed by others.
    const std::string overlap = days[days.size() / 2 - 1];
    ASSERT_LT(overlap, days.back());

    const std::string out = testkit::exePath(dir_ / "invoices");
    ASSERT_EQ(cli({"--download-invoices", "--range-from", utcDate(-30), "--range-to", overlap, "--out-dir", out}).status,
              0);
    const auto morning = cli({"--download-invoices", "--since-last", "--out-dir", out, "--report",
                              testkit::exePath(dir_ / "morning.json"), "--report", testkit::exePath(dir_ / "morning.html")});
    ASSERT_EQ(morning.status, 0) << morning.err;
    ASSERT_EQ(testkit::reportSchemaProblems(dir_ / "morning.json"), "");
    const json report = json::parse(slurp(dir_ / "morning.json").value_or("{}"));
    EXPECT_EQ(report["range"]["sinceLast"], true);
    // From the end of the day the last run ended, less a day.
    EXPECT_EQ(unix(report["range"]["from"]), unix(overlap + "T23:59:59Z") - 24 * 3600) << report["range"];
    std::size_t saved = 0, fresh = 0;
    for (const json& invoice : report["invoices"]) {
        ++(invoice["alreadySaved"] == true ? saved : fresh);
        const std::string day = invoice["issueDate"];
        EXPECT_EQ(day.size(), 10u) << invoice;
    }
    ASSERT_GT(saved, 0u);
    ASSERT_GT(fresh, 0u);

    const std::string page = slurp(dir_ / "morning.html").value_or("");
    EXPECT_NE(page.find(fmt::format("<p class=\"saved\">Saved already: {}</p>", saved)), std::string::npos) << page;
    EXPECT_EQ(page.find("<h3>Saved already"), std::string::npos) << page;
    EXPECT_NE(page.find(fmt::format("<h3>New ({})</h3>", fresh)), std::string::npos) << page;
    EXPECT_NE(page.find(" (since the last run, with a day's overlap).</p>"), std::string::npos) << page;
    // Every new invoice is a row, and none of those saved already is.
    for (const json& invoice : report["invoices"]) {
        const bool listed = page.find(invoice["ksefNumber"].get<std::string>()) != std::string::npos;
        EXPECT_EQ(listed, invoice["alreadySaved"] == false) << invoice;
    }
}

// The service takes at most three months at a time: a longer gap comes in windows, each an
// invoice download job of its own or a series of metadata pages, in one run.
TEST_F(SinceLast, AGapOfFiveMonthsComesInTwoWindows) {
    const auto meta = metadata({"--range-from", utcDate(-150)});
    ASSERT_EQ(meta.status, 0) << meta.err;
    std::vector<std::string> ranges;
    const json received = sandbox().received().value();
    for (const auto& request : received) {
        if (request["path"].get<std::string>().find("/invoice/metadata") == std::string::npos) continue;
        const json body = json::parse(request["body"].get<std::string>());
        ranges.push_back(body["range"]["from"].get<std::string>() + " " + body["range"]["to"].get<std::string>());
    }
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NE(ranges[0], ranges[1]);

    const std::string out = testkit::exePath(dir_ / "invoices");
    const auto invoices = cli({"--download-invoices", "--since-last", "--range-from", utcDate(-150), "--out-dir", out,
                               "--report", testkit::exePath(dir_ / "report.json")});
    ASSERT_EQ(invoices.status, 0) << invoices.err;
    const json all = jobs();
    ASSERT_EQ(all.size(), 3u);  // the metadata run, then a job per window
    // The run's report lists both windows' jobs; its job is the last.
    ASSERT_EQ(testkit::reportSchemaProblems(dir_ / "report.json"), "");
    const json report = json::parse(slurp(dir_ / "report.json").value_or("{}"));
    EXPECT_EQ(report["serviceJobs"], (json{{{"kind", "download-invoices"}, {"id", all[1]["id"]}},
                                           {{"kind", "download-invoices"}, {"id", all[2]["id"]}}}));
    EXPECT_EQ(report["job"]["id"], all[2]["id"]);
    EXPECT_EQ(all[1]["command"], "download-invoices");
    EXPECT_EQ(all[2]["command"], "download-invoices");
    EXPECT_EQ(unix(all[2]["rangeFrom"]), unix(all[1]["rangeTo"]) + 1);
    EXPECT_EQ(all[1]["outcome"], "saved");
    EXPECT_EQ(all[2]["outcome"], "saved");
    // Each window shows its range as a download does.
    EXPECT_EQ(invoices.out.find("Time range:           " + utcDate(-150) + " - "), 0u) << invoices.out;
    EXPECT_NE(invoices.out.find(" - " + utcDate(0) + "\n"), std::string::npos) << invoices.out;
}

// A window that fails ends the run: a metadata file is written whole or not at all, and an
// invoice window saved before the failure is where the next run starts (less a day).
TEST_F(SinceLast, AWindowThatFailsEndsTheRunAndMovesTheStartOnlyAsFarAsWhatWasSaved) {
    const auto secondFails = [](const std::string& match, const char* method) {
        // The first request passes (a pause of no length), the second gets a 500.
        ASSERT_TRUE(sandbox().addFault({{"match", match}, {"method", method}, {"action", "delay"}, {"seconds", 0}}));
        ASSERT_TRUE(sandbox().addFault({{"match", match}, {"method", method}, {"status", 500}}));
    };
    spill(dir_ / "m.json", "before");
    secondFails("/invoice/metadata", "POST");
    const auto meta = metadata({"--range-from", utcDate(-150)});
    EXPECT_EQ(meta.status, 2);
    EXPECT_EQ(slurp(dir_ / "m.json"), "before");
    EXPECT_EQ(metadata({}).err, kFirstRun);

    const std::string out = testkit::exePath(dir_ / "invoices");
    secondFails("/box/download/invoices", "POST");
    const auto invoices = cli({"--download-invoices", "--since-last", "--range-from", utcDate(-150), "--out-dir", out});
    EXPECT_EQ(invoices.status, 2);
    ASSERT_EQ(cli({"--download-invoices", "--since-last", "--out-dir", out}).status, 0);
    const json all = jobs();
    std::vector<json> downloads;
    for (const auto& job : all)
        if (job["command"] == "download-invoices") downloads.push_back(job);
    ASSERT_EQ(downloads.size(), 3u);
    EXPECT_EQ(downloads[0]["outcome"], "saved");
    EXPECT_NE(downloads[1]["outcome"], "saved");
    EXPECT_EQ(unix(downloads[2]["rangeFrom"]), unix(downloads[0]["rangeTo"]) - 24 * 3600);
}

// Runs dated in the past: the chain of a place ends with the first run (ten to forty days ago);
// a manual run of a later range into the same place leaves the gap between open, so the next
// --since-last run starts where the chain ends, not after the later range.
TEST_F(SinceLast, AManualRunOfALaterRangeNeverMovesTheChain) {
    const std::string folder = testkit::exePath(dir_ / "invoices");
    const std::string file = testkit::exePath(dir_ / "m.json");
    struct Row {
        const char* name;
        std::vector<std::string> place;  // the command and its place
    };
    const std::vector<Row> rows{
        {"invoices", {"--download-invoices", "--out-dir", folder}},
        {"metadata", {"--download-metadata", "--format", "json", "--out-file", file}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto ranged = [&](const std::vector<std::string>& range) {
            std::vector<std::string> args = row.place;
            args.insert(args.end(), range.begin(), range.end());
            return cli(args);
        };
        ASSERT_EQ(ranged({"--range-from", utcDate(-40), "--range-to", utcDate(-30)}).status, 0);
        ASSERT_EQ(ranged({"--range-from", utcDate(-5), "--range-to", utcDate(-2)}).status, 0);
        const auto next = ranged({"--since-last"});
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.out.rfind("Time range:           " + utcDate(-31) + " - " + utcDate(0) + "\n", 0), 0u)
            << next.out;
    }
}

// A --since-last run whose wait fails leaves its job in the service; finished by its id into
// another folder, it is that folder's, and the next --since-last run into the first folder
// fetches its range again.
TEST_F(SinceLast, AJobResumedIntoAnotherFolderIsThatFoldersOwn) {
    const std::string a = testkit::exePath(dir_ / "a");
    const std::string b = testkit::exePath(dir_ / "b");
    ASSERT_EQ(
        cli({"--download-invoices", "--range-from", utcDate(-40), "--range-to", utcDate(-30), "--out-dir", a}).status,
        0);
    ASSERT_TRUE(sandbox().addFault({{"match", "/box/download/invoices/"}, {"method", "GET"}, {"status", 500}}));
    const auto failed = cli({"--download-invoices", "--since-last", "--out-dir", a});
    ASSERT_EQ(failed.status, 2) << failed.out;
    const std::string id = failed.out.substr(failed.out.find("Invoices download id: ") + 22, 36);

    const auto resumed = cli({"--download-invoices", "--download-id", id, "--out-dir", b, "--format", "xml"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const json all = jobs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["id"], id);
    EXPECT_EQ(all[1]["outcome"], "saved");
    EXPECT_EQ(all[1]["output"], b);

    const auto next = cli({"--download-invoices", "--since-last", "--out-dir", a});
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out.rfind("Time range:           " + utcDate(-31) + " - " + utcDate(0) + "\n", 0), 0u) << next.out;
    // In b the resumed job's range is saved: a --since-last run there starts at its end.
    const auto inB = cli({"--download-invoices", "--since-last", "--out-dir", b});
    ASSERT_EQ(inB.status, 0) << inB.err;
    EXPECT_EQ(inB.out.rfind("Time range:           " + utcDate(-1) + " - " + utcDate(0) + "\n", 0), 0u) << inB.out;
}

TEST_F(SinceLast, NeedsTheJournal) {
    const auto r = cli({"--download-metadata", "--since-last", "--range-from", utcDate(-30), "--format", "json",
                        "--out-file", "m.json"},
                       {"BRISVAL_JOURNAL=off"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERR: --since-last needs the journal, which is off (BRISVAL_JOURNAL=off)\n");
    EXPECT_TRUE(sandbox().received()->empty());
}

}  // namespace
