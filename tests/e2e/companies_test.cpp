// Many companies in one run against the sandbox: a list of profiles or all of them, several at
// once, each company's lines whole behind its name, its own folder through {profile}, a summary
// line per company, and one failing company that stops none of the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ranges>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "sandbox_suite.hpp"
#include "testkit/browser.hpp"
#include "testkit/process.hpp"
#include "testkit/report_schema.hpp"
#include "util/quote.hpp"

namespace {

using namespace downloads_e2e;

class Companies : public e2e::SandboxSuite {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SandboxSuite::SetUp());
        acme_ = fmt::format("acme-{}", ::getpid());
        beta_ = fmt::format("beta-{}", ::getpid());
        bad_ = fmt::format("bad-{}", ::getpid());
        ASSERT_EQ(save(acme_, "demo-key").status, 0);
        ASSERT_EQ(save(beta_, "demo-key").status, 0);
        ASSERT_EQ(save(bad_, "wrong-key").status, 0);
    }
    void TearDown() override {
        for (const auto& name : {acme_, beta_, bad_}) cli({"--profile-delete", name});
    }

    std::vector<std::string> environment(std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"TZ=UTC", "XDG_CONFIG_HOME=" + (dir_ / "config"), "BRISVAL_API_KEY_ID=",
                                 "BRISVAL_JOURNAL=" + testkit::exePath(dir_ / "journal.sqlite3")});
        return more;
    }
    testkit::ProcessResult cli(std::vector<std::string> args, std::vector<std::string> more = {}) const {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        return testkit::runProcess(args, dir_.path(), environment(std::move(more)));
    }
    testkit::ProcessResult save(const std::string& name, const std::string& key) const {
        return cli({"--profile-save", name, "--env", "test", "--key-id", "demo"}, {"BRISVAL_API_KEY=" + key});
    }

    std::string acme_, beta_, bad_;
    ScratchDir dir_;
};

// An amount as the page writes it: two decimals after a comma, thousands apart.
std::string amountAsShown(double amount) {
    std::string digits = fmt::format("{:.2f}", amount);
    std::string whole = digits.substr(0, digits.size() - 3), grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        grouped += whole[i];
        const std::size_t left = whole.size() - i - 1;
        if (left > 0 && left % 3 == 0 && whole[i] != '-') grouped += ' ';
    }
    return grouped + "," + digits.substr(digits.size() - 2);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST_F(Companies, OneFailingCompanyStopsNoneOfTheOthers) {
    const std::string out = testkit::exePath(dir_ / "out") + "/{profile}";
    const auto r = cli({"--download-invoices", "--profile", acme_ + "," + bad_ + "," + beta_, "--jobs", "3",
                        "--range-from", utcDate(-30), "--range-to", utcDate(0), "--out-dir", out});
    EXPECT_EQ(r.status, 2);

    // Every line is one company's, whole, until the summary: a line per company in the order given.
    const auto lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 3u);
    const std::vector<std::string> summary(lines.end() - 3, lines.end());
    // A company's line says what it did in numbers: the invoices in its folder are all new.
    const auto saved = [this](const std::string& name) {
        return std::ranges::count_if(std::filesystem::directory_iterator(dir_ / ("out/" + name)),
                                     [](const auto& e) { return e.path().extension() == ".xml"; });
    };
    ASSERT_GT(saved(acme_), 0);
    EXPECT_EQ(summary[0], fmt::format("{}: done, {} new, 0 saved already", acme_, saved(acme_)));
    EXPECT_EQ(summary[1], bad_ +
                              ": failed (status 2), ERR: Unauthorized (code: 401): missing or wrong API key "
                              "identifier or key");
    EXPECT_EQ(summary[2], fmt::format("{}: done, {} new, 0 saved already", beta_, saved(beta_)));
    // The same night again finds each of them saved already.
    const auto again = cli({"--download-invoices", "--profile", acme_ + "," + beta_, "--range-from", utcDate(-30),
                            "--range-to", utcDate(0), "--out-dir", out});
    EXPECT_EQ(again.status, 0) << again.err;
    const auto lastLines = linesOf(again.out);
    ASSERT_GE(lastLines.size(), 2u);
    EXPECT_EQ(lastLines[lastLines.size() - 2], fmt::format("{}: done, 0 new, {} saved already", acme_, saved(acme_)));
    EXPECT_EQ(lastLines[lastLines.size() - 1], fmt::format("{}: done, 0 new, {} saved already", beta_, saved(beta_)));
    std::set<std::string> done;
    for (auto it = lines.begin(); it != lines.end() - 3; ++it) {
        const std::string& line = *it;
        const bool ofOne = line.starts_with("[" + acme_ + "] ") || line.starts_with("[" + beta_ + "] ") ||
                           line.starts_with("[" + bad_ + "] ");
        EXPECT_TRUE(ofOne) << line;
        // The waiting line comes once complete, never cut by another company's line.
        if (line.find("Waiting for results") != std::string::npos) {
            EXPECT_TRUE(line.ends_with(".")) << line;
        }
        if (line.ends_with("] Done")) done.insert(line);
    }
    EXPECT_EQ(done.size(), 2u);
    // The company's error line, and the one that sums the run up.
    EXPECT_EQ(r.err, "[" + bad_ +
                         "] ERR: Unauthorized (code: 401): missing or wrong API key identifier or key\n"
                         "ERR: 1 of 3 companies failed: " +
                         bad_ + "\n");

    // Each company's files are in its own folder, as a run for it alone would leave them.
    for (const auto& name : {acme_, beta_}) EXPECT_FALSE(std::filesystem::is_empty(dir_ / ("out/" + name))) << name;
}

// A usage problem that is the same for every company is told once, before any company's run
// starts: one line, status 1, nothing sent.
TEST_F(Companies, AUsageProblemOfEveryCompanyIsToldOnce) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string out = testkit::exePath(dir_ / "out") + "/{profile}";
    const std::vector<Row> rows{
        {"invoices without a range", {"--download-invoices", "--out-dir", out}, "ERR: time range not specified\n"},
        {"invoices without its end",
         {"--download-invoices", "--range-from", utcDate(-3), "--out-dir", out},
         "ERR: time range not specified\n"},
        {"metadata without a range",
         {"--download-metadata", "--format", "json", "--out-file", "{profile}.json"},
         "ERR: time range not specified\n"},
        {"a range that ends before it starts",
         {"--download-metadata", "--range-from", utcDate(-3), "--range-to", utcDate(-5), "--format", "json",
          "--out-file", "{profile}.json"},
         "ERR: invalid time range\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--profile", acme_ + "," + beta_, "--report", "all.json"});
        const auto r = cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_TRUE(sandbox().received()->empty());
        const auto all = nlohmann::json::parse(slurp(dir_ / "all.json").value_or("{}"));
        EXPECT_EQ(all["exitStatus"], 1);
        EXPECT_EQ(all["companies"], nlohmann::json::array());
    }
}

TEST_F(Companies, AllTheSavedProfilesAndEachCompanysOwnFile) {
    ASSERT_EQ(cli({"--profile-delete", bad_}).status, 0);
    const auto r = cli({"--download-metadata", "--profile", "all", "--range-from", utcDate(-30), "--range-to",
                        utcDate(0), "--format", "json", "--out-file", "{profile}.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], acme_ + ": done, Metadata saved to:    " + acme_ + ".json");
    EXPECT_EQ(lines[lines.size() - 1], beta_ + ": done, Metadata saved to:    " + beta_ + ".json");
    for (const auto& name : {acme_, beta_}) EXPECT_TRUE(slurp(dir_ / (name + ".json")).has_value()) << name;
}

// The run's report holds every company's outcome; with {profile} in its name each company has
// a report of its own too. Each is a valid report, and no key is in any.
TEST_F(Companies, TheReportHoldsEveryCompanysOutcome) {
    const auto r =
        cli({"--download-metadata", "--profile", acme_ + "," + bad_, "--range-from", utcDate(-30), "--range-to",
             utcDate(0), "--format", "json", "--out-file", "{profile}.json", "--report", "all.json"});
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(testkit::reportSchemaProblems(dir_ / "all.json"), "");
    const auto all = nlohmann::json::parse(slurp(dir_ / "all.json").value_or("{}"));
    EXPECT_EQ(all["exitStatus"], 2);
    EXPECT_EQ(all["error"], (nlohmann::json{{"message", "1 of 2 companies failed: " + bad_}, {"cause", nullptr}}));
    ASSERT_EQ(all["companies"].size(), 2u);
    EXPECT_EQ(all["companies"][0]["profile"], acme_);
    EXPECT_EQ(all["companies"][0]["exitStatus"], 0);
    EXPECT_TRUE(all["companies"][0]["error"].is_null());
    EXPECT_EQ(all["companies"][1]["profile"], bad_);
    EXPECT_EQ(all["companies"][1]["exitStatus"], 2);
    EXPECT_EQ(all["companies"][1]["error"], "Unauthorized (code: 401): missing or wrong API key identifier or key");
    // Each company's own report is in it whole.
    EXPECT_EQ(all["companies"][0]["report"]["profile"], acme_);
    EXPECT_GT(all["companies"][0]["report"]["metadataRows"].get<int>(), 0);
    EXPECT_EQ(all["companies"][1]["report"]["error"]["message"],
              "Unauthorized (code: 401): missing or wrong API key identifier or key");

    const auto each =
        cli({"--download-metadata", "--profile", acme_ + "," + beta_, "--range-from", utcDate(-30), "--range-to",
             utcDate(0), "--format", "json", "--out-file", "{profile}.json", "--report", "{profile}-report.json"});
    EXPECT_EQ(each.status, 0) << each.err;
    for (const auto& name : {acme_, beta_}) {
        const std::string path = dir_ / (name + "-report.json");
        ASSERT_EQ(testkit::reportSchemaProblems(path), "") << name;
        const auto own = nlohmann::json::parse(slurp(path).value_or("{}"));
        EXPECT_EQ(own["profile"], name);
        EXPECT_EQ(own["command"], "--download-metadata");
        EXPECT_GT(own["metadataRows"].get<int>(), 0);
        for (const std::string& secret : {std::string("demo-key"), std::string("wrong-key")})
            EXPECT_EQ(slurp(path).value_or("").find(secret), std::string::npos);
    }
}

// The night's page, as a person opens and prints it: the failed company first with its error
// line, then per company what was new and what was saved already, with links that lead to the
// files; the same run's JSON report beside it. A picture of it is kept among the build's
// artefacts.
TEST_F(Companies, TheMorningPageInABrowser) {
    const std::string out = testkit::exePath(dir_ / "out");
    const std::vector<std::string> range{"--range-from", utcDate(-30), "--range-to", utcDate(0)};
    const auto download = [&](const std::string& profiles, std::vector<std::string> more) {
        std::vector<std::string> args{"--download-invoices", "--profile", profiles, "--out-dir", out + "/{profile}"};
        args.insert(args.end(), range.begin(), range.end());
        args.insert(args.end(), more.begin(), more.end());
        return cli(args);
    };
    ASSERT_EQ(download(acme_, {}).status, 0);
    const std::string page = testkit::exePath(dir_ / "reports") + "/night.html";
    std::filesystem::create_directories(dir_ / "reports");
    const auto r = download(acme_ + "," + bad_ + "," + beta_, {"--report", page, "--report", "night.json"});
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(testkit::reportSchemaProblems(dir_ / "night.json"), "");

    const std::string printed = testkit::printedText(dir_ / "reports/night.html");
    ASSERT_FALSE(printed.starts_with("browser: ")) << printed;
    const auto lines = linesOf(printed);
    std::string shown;  // the lines as one text, where a paragraph's wrapped lines read on
    for (const auto& line : lines) shown += line + " ";
    EXPECT_TRUE(shown.starts_with("brisval-cli --download-invoices Started ")) << printed;
    EXPECT_NE(shown.find("3 companies: 2 done, 1 failed."), std::string::npos) << printed;
    const auto failed = shown.find("Failed " + bad_ +
                                   " failed (status 2) ERR: Unauthorized (code: 401): missing or "
                                   "wrong API key identifier or key");
    EXPECT_NE(failed, std::string::npos) << printed;
    // The totals come right after the failures, before any company's rows.
    const auto totals = shown.find("Totals Company Outcome New Saved already");
    EXPECT_LT(failed, totals) << printed;
    EXPECT_LT(totals, shown.find(acme_ + " done Range fetched: ")) << printed;
    // A run's summary line is not said again under its company's heading.
    EXPECT_EQ(shown.find(acme_ + ": done"), std::string::npos) << printed;

    // Every invoice of the archive is a row with its issue date, number, seller and amount: saved
    // already for the company that had them (listed, since it found nothing new), new for the
    // other. A seller's name is shown as a person reads it: its line breaks are spaces, and its
    // words wrap in its column.
    const auto metadata = nlohmann::json::parse(slurp(dir_ / ("out/" + beta_ + "/_metadata.json")).value_or("{}"));
    ASSERT_FALSE(metadata["invoices"].empty());
    const std::size_t n = metadata["invoices"].size();
    const auto heading = [&](const std::string& line) { return std::ranges::find(lines, line) - lines.begin(); };
    const auto acmeAt = heading(acme_ + " done"), betaAt = heading(beta_ + " done");
    EXPECT_TRUE(lines.at(acmeAt + 1).starts_with("Range fetched: " + utcDate(-30) + " 00:00:00 +00:00 to " + utcDate(0)))
        << printed;
    EXPECT_EQ(lines.at(acmeAt + 2), "Nothing new.") << printed;
    EXPECT_EQ(lines.at(acmeAt + 3), fmt::format("Saved already ({})", n)) << printed;
    EXPECT_TRUE(lines.at(betaAt + 1).starts_with("Range fetched: ")) << printed;
    EXPECT_EQ(lines.at(betaAt + 2), fmt::format("New ({})", n)) << printed;
    EXPECT_EQ(shown.find("Nothing new.", shown.find(beta_ + " done Range")), std::string::npos) << printed;
    for (const auto& invoice : metadata["invoices"]) {
        const std::string number = invoice["invoiceNumber"], seller = invoice["seller"]["name"];
        SCOPED_TRACE(number);
        std::vector<std::string> words;
        for (const auto word : std::views::split(seller, ' '))
            for (const auto part : std::views::split(word, '\n')) words.emplace_back(part.begin(), part.end());
        const std::string issued = invoice["issueDate"];
        for (auto at : {acmeAt, betaAt}) {
            const auto row = std::find_if(lines.begin() + at, lines.end(), [&](const std::string& l) {
                return l.starts_with(issued + " " + number + " " + words[0]);
            });
            ASSERT_NE(row, lines.end()) << printed;
            EXPECT_NE(row->find(amountAsShown(invoice["grossAmount"]) + " " + invoice["currency"].get<std::string>()),
                      std::string::npos)
                << *row;
            for (const auto& word : words) EXPECT_NE(shown.find(word), std::string::npos) << word;
        }
    }
    // The rows come by issue date.
    std::vector<std::string> issueDates;
    for (auto line = lines.begin() + betaAt; line != lines.end(); ++line)
        if (line->size() > 11 && (*line)[4] == '-' && (*line)[7] == '-' && (*line)[10] == ' ')
            issueDates.push_back(line->substr(0, 10));
    EXPECT_EQ(issueDates.size(), n) << printed;
    EXPECT_TRUE(std::ranges::is_sorted(issueDates)) << printed;
    EXPECT_NE(std::ranges::find(lines, fmt::format("{} done 0 {}", acme_, n)), lines.end()) << printed;
    EXPECT_NE(std::ranges::find_if(
                  lines, [&](const std::string& l) { return l.starts_with(fmt::format("{} done {} 0 ", beta_, n)); }),
              lines.end())
        << printed;

    // The links lead from the page to the files saved.
    const std::string html = slurp(dir_ / "reports/night.html").value_or("");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    std::size_t links = 0;
    for (std::size_t at = 0; (at = html.find("<a href=\"", at)) != std::string::npos; ++links) {
        at += 9;
        const std::string href = html.substr(at, html.find('"', at) - at);
        EXPECT_TRUE(href.starts_with("../out/")) << href;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / ("reports/" + href))) << href;
    }
    EXPECT_EQ(links, 2 * n);

    // A run of one company the next morning: its outcome in words of its own, and the range
    // --since-last chose, with nothing new.
    const std::string next = testkit::exePath(dir_ / "reports") + "/next.html";
    ASSERT_EQ(cli({"--download-invoices", "--profile", acme_, "--out-dir", out + "/{profile}", "--since-last",
                   "--report", next})
                  .status,
              0);
    std::string nextShown;
    for (const auto& line : linesOf(testkit::printedText(dir_ / "reports/next.html"))) nextShown += line + " ";
    EXPECT_NE(nextShown.find(" Outcome: done. Totals "), std::string::npos) << nextShown;
    EXPECT_EQ(nextShown.find("prod. done"), std::string::npos) << nextShown;
    EXPECT_NE(nextShown.find(acme_ + " done Range fetched: "), std::string::npos) << nextShown;
    EXPECT_NE(nextShown.find(" (since the last run, with a day's overlap). Nothing new. "), std::string::npos)
        << nextShown;

    const std::string artefacts = std::string(BRISVAL_BUILD_DIR) + "/artefacts";
    const std::string picture =
        artefacts + (testkit::underLauncher() ? "/morning-page-windows.png" : "/morning-page.png");
    std::filesystem::create_directories(artefacts);
    EXPECT_EQ(testkit::screenshot(dir_ / "reports/night.html", picture), "");
    EXPECT_EQ(slurp(picture).value_or("").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(Companies, ANameThatIsNoneInTheListIsAUsageProblem) {
    const auto r = cli({"--download-metadata", "--profile", acme_ + ",a b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERR: invalid profile name \"a b\": use 1 to 64 letters, digits, '.', '-' or '_'\n");
    EXPECT_TRUE(sandbox().received()->empty());
}

// A folder of each company's own, named by {profile}: each company's invoices go under its key,
// their UPOs into its own folder, and the run ends well when every company's did.
TEST_F(Companies, EachCompanysFolderIsUploadedFromItsOwnPlace) {
    const std::string bytes = slurp(std::string(BRISVAL_SOURCE_DIR) + "/sandbox/samples/invoice.xml").value_or("");
    ASSERT_NE(bytes.find("FV/12/2026"), std::string::npos);
    for (const auto& [name, number] : {std::pair{acme_, "FV/A/1"}, std::pair{beta_, "FV/B/1"}}) {
        std::string invoice = bytes;
        invoice.replace(invoice.find("FV/12/2026"), 10, number);
        std::filesystem::create_directories(dir_ / ("in/" + name));
        std::filesystem::create_directories(dir_ / ("upo/" + name));
        spill(dir_ / ("in/" + name + "/fv.xml"), invoice);
    }
    const auto r = cli({"--upload-folder", "--profile", acme_ + "," + beta_, "--in-dir",
                        testkit::exePath(dir_ / "in") + "/{profile}", "--out-dir",
                        testkit::exePath(dir_ / "upo") + "/{profile}"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // One folder for both would send one company's invoices under the other's key.
    const auto shared = cli({"--upload-folder", "--profile", acme_ + "," + beta_, "--in-dir",
                             testkit::exePath(dir_ / ("in/" + acme_)), "--out-dir",
                             testkit::exePath(dir_ / "upo") + "/{profile}"});
    EXPECT_EQ(shared.status, 1);
    EXPECT_EQ(shared.err, "ERR: --in-dir " + util::quote(testkit::exePath(dir_ / ("in/" + acme_))) +
                              " is one place for " + acme_ + " and " + beta_ +
                              ": put {profile} in it, which stands for each company's name\n");
    for (const auto& name : {acme_, beta_}) {
        EXPECT_TRUE(std::filesystem::exists(dir_ / ("upo/" + name + "/fv.xml-upo.xml"))) << name << r.out;
        EXPECT_NE(r.out.find("[" + name + "] 1 file: 1 accepted, 0 skipped, 0 rejected, 0 not valid, 0 failed"),
                  std::string::npos)
            << r.out;
    }
}

// Only the downloads run per company: an upload (or any other command) given a list or all
// is a usage problem, and nothing goes to the service under any company's key.
TEST_F(Companies, OnlyTheDownloadsTakeAListOrAll) {
    spill(dir_ / "f.xml", "<Faktura/>");
    const std::string only = "a list of profiles or \"all\" is for --download-metadata, --download-invoices and --upload-folder only\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"--upload-invoice", "--profile", "all", "--in-file", "f.xml"},
         "ERR: --upload-invoice runs for one profile: " + only},
        {{"--upload-batch", "--profile", acme_ + "," + beta_, "--in-file", "f.xml"},
         "ERR: --upload-batch runs for one profile: " + only},
        {{"--invoice-visualize", "--profile", "all", "--in-file", "f.xml", "--out-file", "f.pdf"},
         "ERR: --invoice-visualize runs for one profile: " + only},
        {{"--history", "--profile", "all"}, "ERR: --history runs for one profile: " + only},
        {{"--profiles", "--profile", "all"}, "ERR: --profiles runs for one profile: " + only},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.front());
        const auto r = cli(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    EXPECT_TRUE(sandbox().received()->empty());
}

// Two companies never write into one folder or file: a run for many whose output is one path for
// two of them is refused before anything is sent, with the line that says to put {profile} in it.
TEST_F(Companies, TwoCompaniesNeverShareAPlace) {
    const std::vector<std::string> range{"--range-from", utcDate(-30), "--range-to", utcDate(0)};
    const std::string both = acme_ + "," + beta_;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"--download-invoices", "--profile", both, "--out-dir", "shared"},
         "ERR: --out-dir \"shared\" is one place for " + acme_ + " and " + beta_ +
             ": put {profile} in it, which stands for each company's name\n"},
        // All the saved profiles, in the store's order.
        {{"--download-invoices", "--profile", "all", "--out-dir", "shared/./"},
         "ERR: --out-dir \"shared/./\" is one place for " + acme_ + " and " + bad_ +
             ": put {profile} in it, which stands for each company's name\n"},
        {{"--download-metadata", "--profile", both, "--out-file", "m.csv"},
         "ERR: --out-file \"m.csv\" is one place for " + acme_ + " and " + beta_ +
             ": put {profile} in it, which stands for each company's name\n"},
        // The same place written another way is the same place.
        {{"--download-metadata", "--profile", both + "," + bad_, "--out-file", "./m.csv"},
         "ERR: --out-file \"./m.csv\" is one place for " + acme_ + " and " + beta_ +
             ": put {profile} in it, which stands for each company's name\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        auto args = row.args;
        args.insert(args.end(), range.begin(), range.end());
        const auto r = cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shared"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "m.csv"));
    EXPECT_TRUE(sandbox().received()->empty());
}

// A report that names {profile} is each company's own, never the run's: no file named
// "{profile}.json", and a report in each company's own folder is written.
TEST_F(Companies, AReportNamingTheProfileIsEachCompanysOwn) {
    for (const auto& folder : {std::string("night"), "many/" + acme_, "many/" + beta_})
        std::filesystem::create_directories(dir_ / folder);
    const auto r = cli({"--download-invoices", "--profile", acme_ + "," + beta_, "--range-from", utcDate(-30),
                        "--range-to", utcDate(0), "--out-dir", "many/{profile}", "--report",
                        "many/{profile}/report.json", "--report", "night/{profile}.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& name : {acme_, beta_}) {
        for (const std::string& path : {"many/" + name + "/report.json", "night/" + name + ".json"}) {
            ASSERT_EQ(testkit::reportSchemaProblems(dir_ / path), "") << path;
            EXPECT_EQ(nlohmann::json::parse(slurp(dir_ / path).value_or("{}"))["profile"], name) << path;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "night/{profile}.json"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "many/{profile}"));
}

// {profile} is the profile's name as it was saved, however it is typed: a run for one company
// typed in capitals, a list typed so, and all write into one place.
TEST_F(Companies, TheProfileInAPlaceIsItsSavedName) {
    std::string upper = acme_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(cli({"--profile-delete", beta_}).status, 0);
    ASSERT_EQ(cli({"--profile-delete", bad_}).status, 0);
    const std::vector<std::string> common{"--download-invoices", "--range-from", utcDate(-30), "--range-to",
                                          utcDate(0), "--out-dir", "out/{profile}"};
    for (const std::string& profile : {upper, upper + "," + upper, std::string("all")}) {
        SCOPED_TRACE(profile);
        auto args = common;
        args.insert(args.end(), {"--profile", profile});
        const auto r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::set<std::string> folders;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "out"))
            folders.insert(e.path().filename().string());
        EXPECT_EQ(folders, std::set<std::string>{acme_});
    }
}

// The processes whose command line names text (a path of the test's own).
std::vector<std::string> processesNaming(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(::getpid())) continue;
        std::string line = slurp(entry.path().string() + "/cmdline").value_or("");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}

// Stopping a run for many stops its companies: SIGTERM, SIGINT or SIGHUP to the run while its
// companies wait for their archives ends them with it, nothing of theirs stays in the temporary
// folder, and the run's report names them stopped. The run killed outright (SIGKILL) takes
// its companies with it too, and their temporary files go. (The signals are the Linux
// executable's: under wine, the process is wine's.)
TEST_F(Companies, StoppingTheRunStopsItsCompanies) {
    if (testkit::underLauncher()) GTEST_SKIP() << "signals to a run under wine reach wine, not the program";
    const struct {
        const char* name;
        int number;
    } signals[] = {{"TERM", 15}, {"INT", 2}, {"HUP", 1}, {"KILL", 9}};
    for (const auto& signal : signals) {
        SCOPED_TRACE(signal.name);
        ASSERT_TRUE(sandbox().reset());
        ASSERT_TRUE(sandbox().addFault({{"match", "/box/download/invoices/"}, {"action", "stall"}, {"seconds", 30}, {"times", nullptr}}));
        const std::string tmp = dir_ / (std::string("tmp-") + signal.name);
        const std::string state = dir_ / (std::string("state-") + signal.name);
        std::filesystem::create_directories(tmp);
        std::filesystem::remove(dir_ / "night.json");
        // Only the run itself gets the signal, as from a scheduler or kill(1).
        const auto r = testkit::runProcess(
            {"/usr/bin/timeout", "--foreground", "--preserve-status", "-s", signal.name, "3",
             testkit::buildPath("brisval-cli-sandbox"), "--download-invoices", "--profile", acme_ + "," + beta_,
             "--range-from", utcDate(-30), "--range-to", utcDate(0), "--out-dir", "out/{profile}", "--report",
             "night.json"},
            dir_.path(), environment({"TMPDIR=" + tmp, "XDG_STATE_HOME=" + state}));
        EXPECT_EQ(r.status, 128 + signal.number) << r.out << r.err;
        // The companies end with the run: at once when it stops them, soon after it was killed.
        for (int look = 0; look < 100 && !processesNaming(tmp).empty(); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(processesNaming(tmp), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << tmp;
        // Nor do the holds of their folders: each let go of its place whole.
        EXPECT_TRUE(std::filesystem::is_empty(state + "/brisval-cli/places")) << state;
        if (signal.number == 9) continue;
        const auto report = nlohmann::json::parse(slurp(dir_ / "night.json").value_or("{}"), nullptr, false);
        ASSERT_TRUE(report.is_object()) << slurp(dir_ / "night.json").value_or("(none)");
        EXPECT_EQ(report["exitStatus"], 128 + signal.number);
        ASSERT_EQ(report["companies"].size(), 2u);
        for (const auto& company : report["companies"]) {
            EXPECT_EQ(company["summary"],
                      company["profile"].get<std::string>() + ": stopped with the run (signal " +
                          std::to_string(signal.number) + ")");
            EXPECT_EQ(company["error"], "stopped with the run (signal " + std::to_string(signal.number) + ")");
        }
    }
}

}  // namespace
