// --retry end to end for every fault that a request safe to repeat can meet, at each kind of
// such request: a status poll (of an upload and of an invoice download), a rendering (of an
// invoice download and of a UPO) and a metadata page (the second of two). brisval-cli-fake
// talks to the fault proxy in front of the sandbox; each command first runs cleanly, which
// gives its requests, its output and its file. Then, for each fault of the table (the answers
// naming their wait are in retry_test.cpp):
//  - with --retry, the fault once and then success: one retry line, the request sent once
//    more, and otherwise the clean run's output and file;
//  - without --retry, the fault ends the run as ever: status 2, its error line, no retry, no
//    file saved (an invoice download leaves its archive's files as extracted);
//  - with --retry, a metadata page failing on every try leaves an earlier file as it was and
//    nothing beside it.
// BRISVAL_RETRY, which every run here sets (empty: no retries), stands in for the switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ports.hpp"
#include "proxied_sandbox.hpp"
#include "testkit/fault_proxy.hpp"
#include "upload_test_support.hpp"

namespace upload_e2e {
namespace {

using testkit::Fault;
using testkit::FaultKind;
using testkit::Reply;

const std::string k5004 = "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format";
const std::string k5005 = "ERR: 5005: Funkcja wygenerowała wyjątek";

// One fault of a try, the words of its retry line, and how a run without --retry ends on it.
struct FaultRow {
    const char* name;
    Fault fault;             // at the request of the test
    std::string reason;      // "Service error (500)" of "Service error (500): retrying in 1 s, try 2 of 3"
    std::string line;        // the error line without --retry
    std::string cause = {};  // the pattern of the cause line after it; empty: none follows
};

Fault respond(int status, std::string body = {}, std::string type = "application/json") {
    return {FaultKind::Respond, 0, Reply(status, std::move(body), std::move(type))};
}

std::vector<FaultRow> faultRows() {
    const std::string host = escapeRegex(e2e::fakeHost());
    const std::string record = R"({"error":{"code":7,"description":"Down","details":"maintenance"}})";
    // A reset reads as a broken connection on Linux, as a missing answer through Windows' sockets.
    const std::string reset =
        "(the connection to " + host + " broke \\(.*\\)|" + host + " closed the connection without an answer.*)";
    return {
        {"408 without a body", respond(408), "Request timed out (408)", "ERR:  (code: 0)",
         "the service answered 408 Fault with an empty body"},
        {"429 without a wait", respond(429), "Service busy (429)", "ERR:  (code: 0)",
         "the service answered 429 Fault with an empty body"},
        {"500 with the service's record", respond(500, record), "Service error (500)",
         "ERR: Down (code: 7): maintenance"},
        {"502 of a gateway", respond(502, "<html>Bad Gateway</html>", "text/html"), "Bad gateway (502)", k5004,
         lit("the service answered 502 Fault with a body that is not an error record (undefined response type)")},
        {"503 without a wait", respond(503), "Service unavailable (503)", "ERR:  (code: 0)",
         "the service answered 503 Fault with an empty body"},
        {"504 without a body", respond(504), "Gateway timeout (504)", "ERR:  (code: 0)",
         "the service answered 504 Fault with an empty body"},
        {"reset before the answer", {FaultKind::ResetBeforeReply}, "Connection lost", k5005, reset},
        {"reset in the body",
         {FaultKind::ResetMidBody},
         "Connection lost",
         k5005,
         "(the connection to " + host + " broke \\(.*\\)|the answer from " + host + " was cut short \\(.*\\))"},
        {"stalled, then closed",
         {FaultKind::Stall},
         "Connection lost",
         k5005,
         host + " closed the connection without an answer.*"},
        {"answer cut short",
         {FaultKind::Truncate},
         "Connection lost",
         k5005,
         "the answer from " + host + " was cut short \\(.*\\)"},
    };
}

// The refusal of the connection: from the request it hits on, nothing listens.
FaultRow refusedRow() {
    return {"no connection",
            {FaultKind::Refuse},
            "No connection",
            k5005,
            "could not connect to " + escapeRegex(e2e::fakeHost()) + ": connection refused.*"};
}

// One request safe to repeat, in the run of a command.
struct StepCase {
    const char* name;
    std::vector<std::string> args;  // after the keys; "{dir}" is the run's scratch folder
    std::string target;             // the first request whose "METHOD target" starts so is hit
    int skip = 0;                   // ... or the one that many such requests later
    std::string header;             // the progress line that the retry line interrupts; empty: none
    std::string cut;                // a run failing there ends its output with this
    std::string saved;              // the file or folder under {dir} that the run saves
    bool sameBytes = true;          // saved as the clean run saved it (an upload's UPO is the job's own)
    std::string left = {};          // the pattern of the names of files that a failed run leaves
};

// The files under path (a file, or a folder and what it holds), by name relative to it.
std::map<std::string, std::string> contents(const std::string& path) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    if (fs::is_regular_file(path)) files[""] = readBytes(path);
    if (!fs::is_directory(path)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), path).string()] = readBytes(entry.path());
    }
    return files;
}

// The names of files, save those that match pattern.
std::vector<std::string> namesBut(const std::map<std::string, std::string>& files, const std::string& pattern) {
    const std::regex left(pattern);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        if (pattern.empty() || !std::regex_match(name, left)) names.push_back(name);
    }
    return names;
}

class RetryFaults : public e2e::ProxiedSandbox {
protected:
    static void SetUpTestSuite() {
        // Two pages of metadata as Subject1 (200 rows a page), jobs done at the first poll.
        startProxied({"--ready-after", "0", "--seed-count", "260", "--quiet"});
    }

    // A refusal leaves the proxy listening again for the next test.
    void TearDown() override {
        if (proxy_) proxy_->arm({});
    }

    static testkit::ProcessResult run(const std::vector<std::string>& args, const std::string& dir,
                                      const std::vector<std::string>& more = {},
                                      const std::string& retryVariable = {}) {
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key"};
        for (const auto& a : args) argv.push_back(replaceAll(a, "{dir}", dir));
        argv.insert(argv.end(), more.begin(), more.end());
        return testkit::runProcess(
            argv, dir,
            {"TZ=Europe/Warsaw", "XDG_CONFIG_HOME=" + testkit::exePath(dir), "BRISVAL_RETRY=" + retryVariable});
    }

    // The requests that reached the proxy since it was armed, ids named by their kind.
    static std::vector<std::string> seen() {
        std::vector<std::string> targets = proxy_->targets();
        for (auto& target : targets) target = normalized(target, "/nowhere");
        return targets;
    }

    // The clean run of a step's command.
    struct Clean {
        std::string out;  // normalized
        std::vector<std::string> targets;
        std::size_t index = 0;  // of the request that the step's faults hit; past the last: none
        std::map<std::string, std::string> saved;
    };
    static Clean cleanRun(const StepCase& step) {
        Clean clean;
        EXPECT_TRUE(sandbox_->reset());
        proxy_->arm({});
        ScratchDir dir;
        const auto r = run(step.args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        clean.out = normalized(r.out, dir.path());
        clean.targets = seen();
        clean.saved = contents(dir / step.saved);
        EXPECT_FALSE(clean.saved.empty()) << step.saved;
        clean.index = clean.targets.size();
        for (std::size_t i = 0, matched = 0; i < clean.targets.size(); ++i) {
            if (clean.targets[i].starts_with(step.target) && matched++ == static_cast<std::size_t>(step.skip)) {
                clean.index = i;
                break;
            }
        }
        return clean;
    }

    static std::vector<StepCase> steps() {
        auto stored = sandbox_->invoices();
        EXPECT_TRUE(stored && stored->size() > 200u);
        const std::string first = stored && !stored->empty() ? (*stored)[0].value("acquisitionDate", "") : "";
        const std::string last =
            stored && !stored->empty() ? (*stored)[stored->size() - 1].value("acquisitionDate", "") : "";
        return {
            {"status poll of an upload",
             {"--upload-invoice", "--in-file", sample("invoice.xml"), "--out-file", "{dir}/upo.xml"},
             "GET /api/box/upload/invoice/",
             0,
             "Waiting for results..",
             "Waiting for results...\n",
             "upo.xml",
             false},
            {"status poll of an invoice download",
             {"--download-invoices", "--range-from", last.substr(0, 10), "--range-to", last.substr(0, 10), "--out-dir",
              "{dir}/out"},
             "GET /api/box/download/invoices/",
             0,
             "Waiting for results..",
             "Waiting for results...\n",
             "out"},
            {"rendering of an invoice download",
             {"--download-invoices", "--range-from", last.substr(0, 10), "--range-to", last.substr(0, 10), "--format",
              "html", "--out-dir", "{dir}/out"},
             "POST /api/invoice/visualize",
             0,
             "",
             "Generating HTML\n",
             "out",
             true,
             R"(.*\.xml|_metadata\.json)"},
            {"second metadata page",
             {"--download-metadata", "--subject-type", "Subject1", "--range-from", first.substr(0, 10), "--range-to",
              "2099-12-31", "--format", "csv", "--out-file", "{dir}/meta.csv"},
             "POST /api/invoice/metadata",
             1,
             "Downloading metadata..",
             "Downloading metadata....",
             "meta.csv"},
            {"rendering",
             {"--upo-visualize", "--in-file", sample("upo.xml"), "--format", "html", "--lang", "en", "--out-file",
              "{dir}/upo.html"},
             "POST /api/",
             0,
             "",
             "Output language: EN\n",
             "upo.html"},
        };
    }
};

TEST_F(RetryFaults, EachFaultOnceThenSuccess) {
    // What is tried again, and how, is the same code on every platform, and this table takes
    // minutes under wine; there the table without --retry checks how the Windows transport ends.
    if (testkit::underLauncher())
        GTEST_SKIP() << "the retry loop is tested on Linux; its Windows endings without --retry";
    for (const StepCase& step : steps()) {
        const Clean clean = cleanRun(step);
        ASSERT_LT(clean.index, clean.targets.size()) << ::testing::PrintToString(clean.targets);
        for (const FaultRow& row : faultRows()) {
            SCOPED_TRACE(fmt::format("{}: {}", step.name, row.name));
            ASSERT_TRUE(sandbox_->reset());
            Fault fault = row.fault;
            fault.atRequest = static_cast<int>(clean.index);
            proxy_->arm(fault);
            ScratchDir dir;
            const auto r = run(step.args, dir.path(), {"--retry", "2"});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");

            // The retry line where the try failed; the run otherwise as the clean one.
            const std::string line = row.reason + ": retrying in 1 s, try 2 of 3\n";
            const std::string shown = step.header.empty() ? line : "\n" + line + step.header + ".";
            const std::string out = normalized(r.out, dir.path());
            const auto at = out.find(shown);
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_EQ(out.substr(0, at) + out.substr(at + shown.size()), clean.out);

            std::vector<std::string> expected = clean.targets;
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(clean.index), clean.targets[clean.index]);
            EXPECT_EQ(seen(), expected);
            const auto saved = contents(dir / step.saved);
            if (step.sameBytes) EXPECT_TRUE(saved == clean.saved);
            else EXPECT_EQ(saved.size(), clean.saved.size());
        }
    }
}

TEST_F(RetryFaults, WithoutRetryEachFaultEndsTheRunAsEver) {
    auto rows = faultRows();
    rows.push_back(refusedRow());
    for (const StepCase& step : steps()) {
        const Clean clean = cleanRun(step);
        ASSERT_LT(clean.index, clean.targets.size()) << ::testing::PrintToString(clean.targets);
        const auto cut = clean.out.find(step.cut);
        ASSERT_NE(cut, std::string::npos) << clean.out;
        for (const FaultRow& row : rows) {
            SCOPED_TRACE(fmt::format("{}: {}", step.name, row.name));
            ASSERT_TRUE(sandbox_->reset());
            Fault fault = row.fault;
            fault.atRequest = static_cast<int>(clean.index);
            proxy_->arm(fault);
            ScratchDir dir;
            const auto r = run(step.args, dir.path());
            EXPECT_EQ(r.status, 2);
            std::vector<std::string> err{lit(row.line)};
            if (!row.cause.empty()) err.push_back("  cause: " + row.cause);
            EXPECT_TRUE(linesMatch(r.err, err));
            EXPECT_EQ(normalized(r.out, dir.path()), clean.out.substr(0, cut + step.cut.size()));

            // Nothing was asked again, nothing after the failure, and nothing was saved.
            const std::size_t reached = clean.index + (row.fault.kind == FaultKind::Refuse ? 0 : 1);
            EXPECT_EQ(seen(), std::vector<std::string>(clean.targets.begin(),
                                                       clean.targets.begin() + static_cast<std::ptrdiff_t>(reached)));
            EXPECT_EQ(namesBut(contents(dir / step.saved), step.left), std::vector<std::string>{});
        }
    }
}

TEST_F(RetryFaults, AMetadataPageFailingOnEveryTryLeavesTheEarlierFileWhole) {
    // What is tried again, and how, is the same code on every platform, and this table takes
    // minutes under wine; there the table without --retry checks how the Windows transport ends.
    if (testkit::underLauncher())
        GTEST_SKIP() << "the retry loop is tested on Linux; its Windows endings without --retry";
    auto rows = faultRows();
    rows.push_back(refusedRow());
    const auto all = steps();
    const auto metadata = std::ranges::find_if(all, [](const StepCase& s) { return s.target.ends_with("metadata"); });
    ASSERT_NE(metadata, all.end());
    const StepCase& step = *metadata;
    const Clean clean = cleanRun(step);
    ASSERT_LT(clean.index, clean.targets.size()) << ::testing::PrintToString(clean.targets);
    const std::string earlier = "an earlier file\r\nwith two lines\r\n";
    for (const char* format : {"csv", "json"}) {
        for (const FaultRow& row : rows) {
            SCOPED_TRACE(fmt::format("{}: {}", format, row.name));
            ASSERT_TRUE(sandbox_->reset());
            Fault fault = row.fault;
            fault.atRequest = static_cast<int>(clean.index);
            fault.times = 100;
            proxy_->arm(fault);
            ScratchDir dir;
            ASSERT_TRUE(std::filesystem::create_directory(dir / "out"));
            const std::string file = dir / "out/meta";
            writeBytes(file, earlier);
            auto args = step.args;
            *std::ranges::find(args, "csv") = format;
            *std::ranges::find(args, "{dir}/meta.csv") = file;
            const auto r = run(args, dir.path(), {"--retry", "1"});
            EXPECT_EQ(r.status, 2);
            std::vector<std::string> err{lit(row.line)};
            if (!row.cause.empty()) err.push_back("  cause: " + row.cause);
            EXPECT_TRUE(linesMatch(r.err, err));
            const std::string cut = clean.out.substr(0, clean.out.find(step.cut) + step.cut.size());
            EXPECT_EQ(normalized(r.out, dir.path()),
                      cut + "\n" + row.reason + ": retrying in 1 s, try 2 of 2\n" + step.header + ".");

            // The page asked for twice and no more, the earlier file as it was, nothing beside it.
            const std::size_t tries = row.fault.kind == FaultKind::Refuse ? 0 : 2;
            std::vector<std::string> expected(clean.targets.begin(),
                                              clean.targets.begin() + static_cast<std::ptrdiff_t>(clean.index));
            expected.insert(expected.end(), tries, clean.targets[clean.index]);
            EXPECT_EQ(seen(), expected);
            EXPECT_EQ(readBytes(file), earlier);
            EXPECT_EQ(contents(dir / "out").size(), 1u);
        }
    }
}

// BRISVAL_RETRY asks for the retries of a run whose command line does not; --retry, even 0, has
// the last word.
TEST_F(RetryFaults, TheEnvironmentAsksForRetriesWhenTheSwitchIsAbsent) {
    const auto all = steps();
    const auto metadata = std::ranges::find_if(all, [](const StepCase& s) { return s.target.ends_with("metadata"); });
    ASSERT_NE(metadata, all.end());
    const Clean clean = cleanRun(*metadata);
    ASSERT_LT(clean.index, clean.targets.size()) << ::testing::PrintToString(clean.targets);
    struct Row {
        const char* name;
        std::string variable;
        std::vector<std::string> more;
        bool retried;
    };
    const std::vector<Row> rows{
        {"the variable alone", "1", {}, true},
        {"the switch above it", "1", {"--retry", "0"}, false},
        {"the variable at 0", "0", {}, false},
        {"the variable empty", "", {}, false},
        {"the variable with a blank after it, as cmd keeps it", "1 ", {}, true},
        {"the variable between blanks and tabs", " \t1\t ", {}, true},
        {"the variable at 0 with a blank", "0 ", {}, false},
        {"the variable blank", "  ", {}, false},
    };
    const std::string line = "Service unavailable (503): retrying in 1 s, try 2 of 2\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(sandbox_->reset());
        Fault fault = respond(503);
        fault.atRequest = static_cast<int>(clean.index);
        proxy_->arm(fault);
        ScratchDir dir;
        const auto r = run(metadata->args, dir.path(), row.more, row.variable);
        const std::string out = normalized(r.out, dir.path());
        if (row.retried) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const auto at = out.find("\n" + line + metadata->header + ".");
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_EQ(out.substr(0, at) + out.substr(at + line.size() + 1 + metadata->header.size() + 1), clean.out);
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "ERR:  (code: 0)\n  cause: the service answered 503 Fault with an empty body\n");
            EXPECT_EQ(out.find("retrying"), std::string::npos) << r.out;
        }
        // Retried: every request of the clean run and the page once more; else up to the page.
        EXPECT_EQ(seen().size(), row.retried ? clean.targets.size() + 1 : clean.index + 1);
    }
}

}  // namespace
}  // namespace upload_e2e
