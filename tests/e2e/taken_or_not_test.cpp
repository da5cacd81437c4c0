// Taken or not, end to end: the program starts a job through a fault proxy that hands the
// request to the sandbox (which takes the job) and then answers each way a starting call can
// end, or that refuses the request before the sandbox sees it. The table gives, for every
// ending, the state the journal records and what the guard does with the same file next.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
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

const std::string kRecord = R"({"error":{"code":7,"description":"Refused","details":"why"}})";
const std::string k5005 = "ERR: 5005: Funkcja wygenerowała wyjątek";
const std::string k5004 = "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format";

// One way the starting call ends. taken: the sandbox got the request and took the job.
struct Ending {
    const char* name;
    Fault fault;
    bool taken;
    std::string outcome;     // in the history: "unknown" or "not sent"
    std::string line;        // the error line; "{refusal}" stands for the command's refusal text
    std::string cause = {};  // the pattern of the cause line after it, when one follows
};

Fault answered(Reply reply, bool upstreamFirst) {
    Fault f{FaultKind::Respond, 0, std::move(reply)};
    f.upstreamFirst = upstreamFirst;
    return f;
}

Fault lost(FaultKind kind) {
    Fault f{kind, 0};
    f.upstreamFirst = true;
    return f;
}

std::vector<Ending> endings() {
    const std::string host = escapeRegex(e2e::fakeHost());
    const std::string unreadable = "the service.*";
    const std::string noRecord = lit("the answer held no record, so the service may have taken the job");
    const auto emptyBody = [](int status) {
        return "the service answered " + std::to_string(status) + " .* with an empty body";
    };
    return {
        // Nothing left, or the answer refuses: the service did not take the job.
        {"no connection",
         {FaultKind::Refuse, 0},
         false,
         "not sent",
         k5005,
         "could not connect to " + host + ": connection refused.*"},
        {"400 with the service's record", answered({400, kRecord}, false), false, "not sent",
         "ERR: Refused (code: 7): why"},
        {"401 without a body", answered({401, ""}, false), false, "not sent", "ERR:  (code: 0)", emptyBody(401)},
        {"403 of a proxy", answered({403, "<html>Forbidden</html>", "text/html"}, false), false, "not sent", k5004,
         unreadable},
        {"404 with the service's record", answered({404, kRecord}, false), false, "not sent",
         "ERR: Refused (code: 7): why"},
        {"413 too large", answered({413, ""}, false), false, "not sent", "ERR:  (code: 0)", emptyBody(413)},
        {"422 with the service's record", answered({422, kRecord}, false), false, "not sent",
         "ERR: Refused (code: 7): why"},
        {"429 too many requests", answered({429, ""}, false), false, "not sent", "ERR:  (code: 0)", emptyBody(429)},
        {"200 with Result false", answered({200, R"({"result":false})"}, false), false, "not sent", "ERR: {refusal}"},
        // The service took the job, and the answer says nothing certain of it.
        {"500 without a body", answered({500, ""}, true), true, "unknown", "ERR:  (code: 0)", emptyBody(500)},
        {"500 with the service's record", answered({500, kRecord}, true), true, "unknown",
         "ERR: Refused (code: 7): why"},
        {"502 of a gateway with a body", answered({502, "<html>Bad Gateway</html>", "text/html"}, true), true,
         "unknown", k5004, unreadable},
        {"503 with the service's record", answered({503, kRecord}, true), true, "unknown",
         "ERR: Refused (code: 7): why"},
        {"504 without a body", answered({504, ""}, true), true, "unknown", "ERR:  (code: 0)", emptyBody(504)},
        {"408 request timeout", answered({408, ""}, true), true, "unknown", "ERR:  (code: 0)", emptyBody(408)},
        {"409 the id exists", answered({409, kRecord}, true), true, "unknown", "ERR: Refused (code: 7): why"},
        {"200 with an empty body", answered({200, ""}, true), true, "unknown", "ERR: {refusal}", noRecord},
        {"200 with JSON null", answered({200, "null"}, true), true, "unknown", "ERR: {refusal}", noRecord},
        {"200 with a record without Result", answered({200, "{}"}, true), true, "unknown", k5004, unreadable},
        {"200 with broken JSON", answered({200, R"({"result": tru)"}, true), true, "unknown", k5004, unreadable},
        {"302 redirect", answered({302, ""}, true), true, "unknown", "ERR:  (code: 0)", emptyBody(302)},
        {"reset before the answer", lost(FaultKind::ResetBeforeReply), true, "unknown", k5005, ".*" + host + ".*"},
        {"stalled, then closed", lost(FaultKind::Stall), true, "unknown", k5005,
         host + " closed the connection without an answer.*"},
        {"answer cut short",
         {FaultKind::Truncate, 0},
         true,
         "unknown",
         k5005,
         "the answer from " + host + " was cut short.*"},
    };
}

// A command that starts a job, as the table runs it.
struct Starter {
    const char* name;
    std::vector<std::string> args;  // after the keys; "{dir}" is the run's scratch directory
    std::string startPath;          // of the starting request
    std::string refusal;            // the error line of a Result false
    bool guarded;                   // the guard against sending twice asks about its input
};

class TakenOrNot : public e2e::ProxiedSandbox {
protected:
    // brisval-cli-fake with the keys, the journal and the arguments.
    static testkit::ProcessResult run(const std::vector<std::string>& args, const std::string& dir,
                                      const std::string& journal) {
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key"};
        for (const auto& a : args) argv.push_back(replaceAll(a, "{dir}", dir));
        return testkit::runProcess(argv, dir, {"TZ=Europe/Warsaw", "BRISVAL_JOURNAL=" + testkit::exePath(journal)});
    }

    // The jobs of the journal, from its history as JSON.
    static json history(const std::string& dir, const std::string& journal) {
        const auto r = run({"--history", "--format", "json", "--out-file", "{dir}/history.json"}, dir, journal);
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(readBytes(dir + "/history.json"), nullptr, false);
    }

    // How many starting requests reached the sandbox.
    static std::size_t starts(const std::string& path) {
        auto log = sandbox_->received();
        EXPECT_TRUE(log);
        std::size_t n = 0;
        for (const auto& entry : log.value_or(json::array())) n += entry["method"] == "POST" && entry["path"] == path;
        return n;
    }

    void runTable(const Starter& starter);
};

void TakenOrNot::runTable(const Starter& starter) {
    for (const Ending& ending : endings()) {
        SCOPED_TRACE(fmt::format("{}: {}", starter.name, ending.name));
        ASSERT_TRUE(sandbox_->reset());
        ScratchDir dir;
        const std::string journal = dir / "journal.sqlite3";

        proxy_->arm(ending.fault);
        const auto first = run(starter.args, dir.path(), journal);
        EXPECT_EQ(first.status, 2) << first.out << first.err;
        std::vector<std::string> err{lit(replaceAll(ending.line, "{refusal}", starter.refusal))};
        if (!ending.cause.empty()) err.push_back("  cause: " + ending.cause);
        EXPECT_TRUE(linesMatch(first.err, err));
        EXPECT_EQ(starts(starter.startPath), ending.taken ? 1u : 0u);
        const std::string id = capture(first.out, "(?:Upload id|Invoices download id): +(\\S+)");
        ASSERT_FALSE(id.empty()) << first.out;

        const json jobs = history(dir.path(), journal);
        ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
        EXPECT_EQ(jobs[0]["id"], id);
        EXPECT_EQ(jobs[0]["outcome"], ending.outcome);
        if (!starter.guarded) continue;

        // The same file again, the service now answering as it should.
        proxy_->arm({});
        const auto second = run(starter.args, dir.path(), journal);
        if (ending.outcome == "unknown") {
            EXPECT_EQ(second.status, 2);
            EXPECT_EQ(second.out, "");
            EXPECT_TRUE(
                linesMatch(second.err, {"ERR: " + lit("this file was sent already under upload id " + id + " on ") +
                                        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))" +
                                        lit(" and its outcome is unknown; --upload-id " + id +
                                            " waits for it, --resend sends the file again")}));
            EXPECT_EQ(starts(starter.startPath), 1u);
        } else {
            EXPECT_EQ(second.status, 0) << second.err;
            EXPECT_NE(second.out.find("Done\n"), std::string::npos) << second.out;
            EXPECT_EQ(starts(starter.startPath), 1u);
        }
    }
}

TEST_F(TakenOrNot, UploadInvoice) {
    runTable({"upload invoice",
              {"--upload-invoice", "--in-file", sample("invoice.xml")},
              "/api/box/upload/invoice",
              "upload was not accepted by the service",
              true});
}

TEST_F(TakenOrNot, UploadBatch) {
    ScratchDir zipDir;
    const std::string zip = zipDir / "batch.zip";
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}}));
    runTable({"upload batch",
              {"--upload-batch", "--in-file", zip},
              "/api/box/upload/batch",
              "upload was not accepted by the service",
              true});
}

TEST_F(TakenOrNot, DownloadOrder) {
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    const std::string day = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(today.year()),
                                        static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
    runTable({"download order",
              {"--download-invoices", "--range-from", day, "--range-to", day, "--out-dir", "{dir}/out"},
              "/api/box/download/invoices",
              "the service did not accept the download request",
              false});
}

}  // namespace
}  // namespace upload_e2e
