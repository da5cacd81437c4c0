// A resume by id never lets a file go out twice. The program starts a job through the fault
// proxy, which hands the starting request to the sandbox (the job is taken) and loses the
// answer. Resumed through the wrong command, environment or key id, the id sends nothing and
// the error line names the command and environment it belongs to; the journal keeps the job
// unknown. And when the service, asked at once, says it has no such job (it is still taking
// the request), the next send of the file goes under the same id, which the service then
// refuses as one it has.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// The answer to the request that starts a job is lost after the sandbox took it.
Fault lostAnswer() {
    Fault f{FaultKind::ResetBeforeReply, 0};
    f.upstreamFirst = true;
    return f;
}

// The service's answer that it has no job of this id, in place of its own.
Fault noSuchJob() { return {FaultKind::Respond, 0, {404, R"({"error":{"code":404,"description":"Not found"}})"}}; }

class ResumeMatch : public e2e::ProxiedSandbox {
protected:
    // brisval-cli-fake with the arguments (keys included), in this test's folder and journal.
    testkit::ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake")};
        for (const auto& a : args) argv.push_back(replaceAll(a, "{dir}", dir_.path()));
        return testkit::runProcess(argv, dir_.path(),
                                   {"TZ=Europe/Warsaw", "BRISVAL_JOURNAL=" + testkit::exePath(journal_)});
    }

    json history() {
        const auto r = run({"--history", "--format", "json", "--out-file", "{dir}/history.json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(readBytes(dir_ / "history.json"), nullptr, false);
    }

    // How many requests reached the sandbox with method and a path that starts with path.
    static std::size_t requests(const std::string& method, const std::string& path) {
        auto log = sandbox_->received();
        EXPECT_TRUE(log);
        std::size_t n = 0;
        for (const auto& entry : log.value_or(json::array()))
            n += entry["method"] == method && entry["path"].get<std::string>().starts_with(path);
        return n;
    }

    ScratchDir dir_;
    std::string journal_ = dir_ / "journal.sqlite3";
};

std::vector<std::string> keys(const std::string& keyId = "demo") { return {"--key-id", keyId, "--key", "demo-key"}; }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A job kind as the table starts and resumes it.
struct Kind {
    const char* command;
    const char* idSwitch;
    std::vector<std::string> start;   // the words after the command that start a job
    std::vector<std::string> resume;  // the words after the id that a resume needs
    std::string idLine;               // the line that shows the id
};

std::vector<Kind> kinds(const std::string& zip) {
    return {
        {"--upload-invoice", "--upload-id", {"--in-file", sample("invoice.xml")}, {}, "Upload id:    (\\S+)"},
        {"--upload-batch", "--upload-id", {"--in-file", zip}, {}, "Upload id:    (\\S+)"},
        {"--download-invoices",
         "--download-id",
         {"--range-from", "2026-01-01", "--range-to", "2026-01-31", "--out-dir", "{dir}/out"},
         {"--out-dir", "{dir}/out"},
         "Invoices download id: (\\S+)"},
    };
}

// Every wrong way to resume a job of kind, environment prod and key id demo: through each
// other command, in the other environment, under another key id.
std::vector<std::vector<std::string>> wrongResumes(const Kind& kind, const std::vector<Kind>& all,
                                                   const std::string& id) {
    std::vector<std::vector<std::string>> wrong;
    for (const Kind& other : all)
        if (std::string(other.command) != kind.command)
            wrong.push_back(std::vector<std::string>{other.command, other.idSwitch, id} + other.resume + keys());
    const std::vector<std::string> same = std::vector<std::string>{kind.command, kind.idSwitch, id} + kind.resume;
    wrong.push_back(same + keys() + std::vector<std::string>{"--env", "test"});
    wrong.push_back(same + keys("other-key-id"));
    return wrong;
}

TEST_F(ResumeMatch, AResumeThroughTheWrongCommandEnvironmentOrKeyIdSendsNothing) {
    ScratchDir zipDir;
    const std::string zip = zipDir / "batch.zip";
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}}));
    const auto all = kinds(zip);
    for (const Kind& kind : all) {
        SCOPED_TRACE(kind.command);
        ASSERT_TRUE(sandbox_->reset());
        std::filesystem::remove(journal_);
        proxy_->arm(lostAnswer());
        const auto first = run(std::vector<std::string>{kind.command} + kind.start + keys());
        ASSERT_EQ(first.status, 2) << first.out << first.err;
        const std::string id = capture(first.out, kind.idLine);
        ASSERT_FALSE(id.empty()) << first.out;

        for (const auto& args : wrongResumes(kind, all, id)) {
            SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
            proxy_->arm({});
            const auto wrong = run(args);
            EXPECT_EQ(wrong.status, 2) << wrong.out;
            EXPECT_EQ(wrong.out, "");
            EXPECT_EQ(wrong.err, fmt::format("ERR: the id {0} belongs to {1} --env prod with key id demo, so nothing "
                                             "was sent: resume it with {1} --env prod {2} {0} and that key id\n",
                                             id, kind.command, kind.idSwitch));
            EXPECT_EQ(proxy_->targets(), std::vector<std::string>{});
            const json jobs = history();
            ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
            EXPECT_EQ(jobs[0]["outcome"], "unknown");
        }

        // The right one finishes the job, and nothing was started twice.
        proxy_->arm({});
        const auto right = run(std::vector<std::string>{kind.command, kind.idSwitch, id} + kind.resume + keys());
        EXPECT_EQ(right.status, 0) << right.out << right.err;
        EXPECT_EQ(requests("POST", "/api/box/"), 1u);
    }
}

// The service, asked for the job at once, does not know it yet: the journal records it as not
// sent, and the file's next upload goes under the same id. The service took the first request
// after all, so it refuses the id as one it has (409): the job stays unknown and the file
// blocked until --upload-id finishes it, and KSeF holds the invoice once.
TEST_F(ResumeMatch, AFileThatTheServiceSaidItDidNotHaveGoesAgainUnderTheSameId) {
    ScratchDir zipDir;
    const std::string zip = zipDir / "batch.zip";
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}}));
    for (const Kind& kind : kinds(zip)) {
        if (std::string(kind.idSwitch) != "--upload-id") continue;
        SCOPED_TRACE(kind.command);
        ASSERT_TRUE(sandbox_->reset());
        std::filesystem::remove(journal_);
        const auto upload = [&] { return run(std::vector<std::string>{kind.command} + kind.start + keys()); };
        const auto seeded = sandbox_->invoices();
        ASSERT_TRUE(seeded);
        proxy_->arm(lostAnswer());
        const auto first = upload();
        ASSERT_EQ(first.status, 2) << first.out << first.err;
        const std::string id = capture(first.out, kind.idLine);
        ASSERT_FALSE(id.empty()) << first.out;

        proxy_->arm(noSuchJob());
        const auto resumed = run({kind.command, "--upload-id", id, "--key-id", "demo", "--key", "demo-key"});
        EXPECT_EQ(resumed.status, 2);
        EXPECT_TRUE(linesMatch(resumed.err, {lit("ERR: Not found (code: 404)"),
                                             lit("  cause: the service has no job of this id, so the journal records "
                                                 "it as not sent; the file's next upload goes under the same id, "
                                                 "which a service that took it after all refuses")}));
        EXPECT_EQ(history()[0]["outcome"], "not sent");

        proxy_->arm({});
        const auto again = upload();
        EXPECT_EQ(again.status, 2) << again.out;
        EXPECT_EQ(capture(again.out, kind.idLine), id);
        EXPECT_TRUE(linesMatch(
            again.err, {lit("ERR: Conflict (code: 409): a upload job with identifier '" + id + "' already exists")}));
        const json jobs = history();
        ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
        EXPECT_EQ(jobs[0]["id"], id);
        EXPECT_EQ(jobs[0]["outcome"], "unknown");

        const auto blocked = upload();
        EXPECT_EQ(blocked.status, 2);
        EXPECT_NE(blocked.err.find("and its outcome is unknown; --upload-id " + id + " waits for it"),
                  std::string::npos)
            << blocked.err;
        const auto finished = run({kind.command, "--upload-id", id, "--key-id", "demo", "--key", "demo-key"});
        EXPECT_EQ(finished.status, 0) << finished.err;
        EXPECT_EQ(history()[0]["outcome"], "accepted");
        // Two starting requests, one job in the service.
        EXPECT_EQ(requests("POST", "/api/box/upload/"), 2u);
        const auto stored = sandbox_->invoices();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), seeded->size() + 1);
    }
}

// The id of a metadata download, which leaves no job in the service: no resume of it sends
// anything.
TEST_F(ResumeMatch, TheIdOfAMetadataDownloadResumesNothing) {
    proxy_->arm({});
    const auto metadata =
        run(std::vector<std::string>{"--download-metadata", "--range-from", "2026-01-01", "--range-to", "2026-01-31",
                                     "--format", "json", "--out-file", "{dir}/m.json"} +
            keys());
    ASSERT_EQ(metadata.status, 0) << metadata.err;
    const json jobs = history();
    ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
    const std::string id = jobs[0]["id"];
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--download-invoices", "--download-id", id, "--out-dir", "{dir}/out"},
                                               {"--upload-invoice", "--upload-id", id}}) {
        SCOPED_TRACE(args.front());
        proxy_->arm({});
        const auto resumed = run(args + keys());
        EXPECT_EQ(resumed.status, 2);
        EXPECT_EQ(resumed.out, "");
        EXPECT_EQ(resumed.err, "ERR: the id " + id +
                                   " belongs to --download-metadata --env prod with key id demo, which leaves no job "
                                   "in the service to resume, so nothing was sent\n");
        EXPECT_EQ(proxy_->targets(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace upload_e2e
