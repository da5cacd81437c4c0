// A starting call whose answer never came, with --retry, end to end: the program starts a job
// through the fault proxy in front of the sandbox, and the answer is lost, whether the sandbox
// took the job (the proxy passed the request on first) or never saw it. The program then asks
// for the job under the same id: when the service knows it the wait goes on and nothing is
// sent again; when it answers 404 with its record, the same request goes again under the same
// id. Either way the run ends as a clean one does, one job in the journal, taken once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ports.hpp"
#include "proxied_sandbox.hpp"
#include "testkit/fault_proxy.hpp"
#include "upload_test_support.hpp"

namespace upload_e2e {
namespace {

using nlohmann::json;
using testkit::Fault;
using testkit::FaultKind;
using testkit::Reply;

// One way the answer to the start is lost, and the words of its retry line.
struct Loss {
    const char* name;
    Fault fault;
    std::string reason;
};

Fault lost(FaultKind kind, bool taken) {
    Fault f{kind, 0};
    f.upstreamFirst = taken;
    return f;
}

Fault gateway(bool taken) {
    Fault f{FaultKind::Respond, 0, Reply(504, "<html>Gateway Timeout</html>", "text/html")};
    f.upstreamFirst = taken;
    return f;
}

// Losses after which the service may or may not hold the job, as `taken` says.
std::vector<Loss> losses(bool taken) {
    return {
        {"reset before the answer", lost(FaultKind::ResetBeforeReply, taken), "Connection lost"},
        {"stalled, then closed", lost(FaultKind::Stall, taken), "Connection lost"},
        {"504 of a gateway", gateway(taken), "Gateway timeout (504)"},
    };
}

// Losses after which the service holds the job for certain: its answer was on its way.
std::vector<Loss> halfAnswers() {
    return {
        {"reset in the body", {FaultKind::ResetMidBody}, "Connection lost"},
        {"answer cut short", {FaultKind::Truncate}, "Connection lost"},
    };
}

// A command that starts a job.
struct Starter {
    const char* name;
    std::vector<std::string> args;  // after the keys; "{dir}" is the run's scratch folder
    std::string start;              // "METHOD path" of the starting request
    std::string status;             // "METHOD path" of the question about the job, without its id
    std::string before;             // the line that the retry line follows
    std::string outcome;            // in the history
};

// A body with its multipart boundary, drawn anew for every request, named by its kind.
std::string withoutBoundary(const std::string& body) {
    if (!body.starts_with("--")) return body;
    return replaceAll(body, body.substr(0, body.find("\r\n")), "--{boundary}");
}

class RetryStart : public e2e::ProxiedSandbox {
protected:
    static testkit::ProcessResult run(const std::vector<std::string>& args, const std::string& dir) {
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key"};
        for (const auto& a : args) argv.push_back(replaceAll(a, "{dir}", dir));
        return testkit::runProcess(argv, dir,
                                   {"TZ=Europe/Warsaw", "BRISVAL_JOURNAL=" + testkit::exePath(dir + "/journal.sqlite3"),
                                    "XDG_CONFIG_HOME=" + testkit::exePath(dir)});
    }

    static json history(const std::string& dir) {
        const auto r = run({"--history", "--format", "json", "--out-file", "{dir}/history.json"}, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(readBytes(dir + "/history.json"), nullptr, false);
    }

    // The bodies of the starting requests that reached the sandbox.
    static std::vector<std::string> startsTaken(const Starter& starter) {
        auto log = sandbox_->received();
        EXPECT_TRUE(log);
        std::vector<std::string> bodies;
        for (const auto& entry : log.value_or(json::array())) {
            if (entry["method"].get<std::string>() + " " + entry["path"].get<std::string>() == starter.start)
                bodies.push_back(decodedBody(entry));
        }
        return bodies;
    }

    // "METHOD path status" of every request that the sandbox answered.
    static std::vector<std::string> answered() {
        auto log = sandbox_->received();
        EXPECT_TRUE(log);
        std::vector<std::string> seen;
        for (const auto& entry : log.value_or(json::array())) {
            seen.push_back(fmt::format("{} {} {}", entry["method"].get<std::string>(), entry["path"].get<std::string>(),
                                       entry["status"].get<int>()));
        }
        return seen;
    }

    void runTable(const Starter& starter);
};

void RetryStart::runTable(const Starter& starter) {
    // The clean run gives the output that every run below must end with as well.
    ASSERT_TRUE(sandbox_->reset());
    proxy_->arm({});
    std::string clean;
    {
        ScratchDir dir;
        const auto r = run(starter.args, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        clean = normalized(r.out, dir.path());
    }

    struct Row {
        Loss loss;
        bool taken;
    };
    std::vector<Row> rows;
    for (bool taken : {true, false}) {
        for (auto& loss : losses(taken)) rows.push_back({loss, taken});
    }
    for (auto& loss : halfAnswers()) rows.push_back({loss, true});

    for (const Row& row : rows) {
        SCOPED_TRACE(fmt::format("{}: {}, {}", starter.name, row.loss.name, row.taken ? "taken" : "never seen"));
        ASSERT_TRUE(sandbox_->reset());
        proxy_->arm(row.loss.fault);
        ScratchDir dir;
        const auto r = run(starter.args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::string id = capture(r.out, "(?:Upload id|Invoices download id): +(\\S+)");
        ASSERT_FALSE(id.empty()) << r.out;

        // One retry line after the start, and otherwise the clean run.
        const std::string shown = starter.before + "\n" + row.loss.reason + ": retrying in 1 s, try 2 of 2\n";
        const std::string out = normalized(r.out, dir.path());
        const auto at = out.find(shown);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(out.substr(0, at + starter.before.size() + 1) + out.substr(at + shown.size()), clean);

        // Known: the question, then the wait. Not known: the question, answered 404, and the
        // same start again, under the same id.
        const std::string status = starter.status + id;
        const auto targets = proxy_->targets();
        const auto bodies = proxy_->bodies();
        const auto taken = startsTaken(starter);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_NE(taken[0].find(id), std::string::npos);
        if (row.taken) {
            EXPECT_EQ(targets, (std::vector<std::string>{starter.start, status, status}));
            EXPECT_EQ(answered(), (std::vector<std::string>{starter.start + " 200", status + " 200", status + " 200"}));
        } else {
            ASSERT_EQ(targets, (std::vector<std::string>{starter.start, status, starter.start, status}));
            EXPECT_EQ(answered(), (std::vector<std::string>{status + " 404", starter.start + " 200", status + " 200"}));
            EXPECT_EQ(withoutBoundary(bodies[0]), withoutBoundary(bodies[2]));
            EXPECT_EQ(bodies[2], taken[0]);
        }

        const json jobs = history(dir.path());
        ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
        EXPECT_EQ(jobs[0]["id"], id);
        EXPECT_EQ(jobs[0]["outcome"], starter.outcome);
        EXPECT_EQ(jobs[0]["retries"], 1);
    }
}

TEST_F(RetryStart, UploadInvoice) {
    runTable({"upload invoice",
              {"--upload-invoice", "--in-file", sample("invoice.xml"), "--retry", "1"},
              "POST /api/box/upload/invoice",
              "GET /api/box/upload/invoice/",
              "Upload id:    {uuid}",
              "accepted"});
}

TEST_F(RetryStart, UploadBatch) {
    ScratchDir zipDir;
    const std::string zip = zipDir / "batch.zip";
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}}));
    runTable({"upload batch",
              {"--upload-batch", "--in-file", zip, "--retry", "1"},
              "POST /api/box/upload/batch",
              "GET /api/box/upload/batch/",
              "Upload id:    {uuid}",
              "accepted"});
}

TEST_F(RetryStart, DownloadOrder) {
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    const std::string day = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(today.year()),
                                        static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    runTable({"download order",
              {"--download-invoices", "--range-from", day, "--range-to", day, "--out-dir", "{dir}/out", "--retry", "1"},
              "POST /api/box/download/invoices",
              "GET /api/box/download/invoices/",
              "Sending download request",
              "saved"});
}

// The question about the job is lost as well: it is asked again, and only its answer decides.
TEST_F(RetryStart, AQuestionLostAsWellIsAskedAgain) {
    const std::string start = "POST /api/box/upload/invoice";
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "never seen");
        ASSERT_TRUE(sandbox_->reset());
        Fault fault = lost(FaultKind::ResetBeforeReply, taken);
        fault.times = 2;  // the start and the first question
        proxy_->arm(fault);
        ScratchDir dir;
        const auto r = run({"--upload-invoice", "--in-file", sample("invoice.xml"), "--retry", "2"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::string id = capture(r.out, "Upload id: +(\\S+)");
        ASSERT_FALSE(id.empty()) << r.out;
        // The second pause is drawn from [1 s, 2 s).
        EXPECT_TRUE(r.out.starts_with("Upload id:    " + id + "\nConnection lost: retrying in 1 s, try 2 of 3\n"))
            << r.out;
        EXPECT_NE(r.out.find(" s, try 3 of 3\nWaiting for results...\n"), std::string::npos) << r.out;

        const std::string status = "GET /api/box/upload/invoice/" + id;
        if (taken) {
            EXPECT_EQ(proxy_->targets(), (std::vector<std::string>{start, status, status, status}));
            EXPECT_EQ(answered(),
                      (std::vector<std::string>{start + " 200", status + " 200", status + " 200", status + " 200"}));
        } else {
            EXPECT_EQ(proxy_->targets(), (std::vector<std::string>{start, status, status, start, status}));
            EXPECT_EQ(answered(), (std::vector<std::string>{status + " 404", start + " 200", status + " 200"}));
        }
        const json jobs = history(dir.path());
        ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
        EXPECT_EQ(jobs[0]["outcome"], "accepted");
        EXPECT_EQ(jobs[0]["retries"], 2);
    }
}

}  // namespace
}  // namespace upload_e2e
