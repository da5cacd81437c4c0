// Many companies in one run against the sandbox: a list of profiles or all of them, several at
// once, each company's lines whole behind its name, its own folder through {profile}, a summary
// line per company, and one failing company that stops none of the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "sandbox_suite.hpp"
#include "testkit/process.hpp"
#include "testkit/report_schema.hpp"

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
    EXPECT_EQ(summary[0], acme_ + ": done, Invoices saved to:    " + testkit::exePath(dir_ / "out") + "/" + acme_);
    EXPECT_EQ(summary[1], bad_ +
                              ": failed (status 2), ERR: Unauthorized (code: 401): missing or wrong API key "
                              "identifier or key");
    EXPECT_EQ(summary[2], beta_ + ": done, Invoices saved to:    " + testkit::exePath(dir_ / "out") + "/" + beta_);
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
    EXPECT_EQ(r.err, "[" + bad_ + "] ERR: Unauthorized (code: 401): missing or wrong API key identifier or key\n");

    // Each company's files are in its own folder, as a run for it alone would leave them.
    for (const auto& name : {acme_, beta_}) EXPECT_FALSE(std::filesystem::is_empty(dir_ / ("out/" + name))) << name;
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
    ASSERT_EQ(all["companies"].size(), 2u);
    EXPECT_EQ(all["companies"][0]["profile"], acme_);
    EXPECT_EQ(all["companies"][0]["exitStatus"], 0);
    EXPECT_TRUE(all["companies"][0]["error"].is_null());
    EXPECT_EQ(all["companies"][1]["profile"], bad_);
    EXPECT_EQ(all["companies"][1]["exitStatus"], 2);
    EXPECT_EQ(all["companies"][1]["error"], "Unauthorized (code: 401): missing or wrong API key identifier or key");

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

TEST_F(Companies, ANameThatIsNoneInTheListIsAUsageProblem) {
    const auto r = cli({"--download-metadata", "--profile", acme_ + ",a b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERR: invalid profile name \"a b\": use 1 to 64 letters, digits, '.', '-' or '_'\n");
    EXPECT_TRUE(sandbox().received()->empty());
}

}  // namespace
