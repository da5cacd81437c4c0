// --retry end to end against a fake service on kFakePort: a busy or unavailable answer once,
// then success, with the wait named in either form of Retry-After; a wait too long; a start
// refused as busy and then taken; and without --retry the answer ends the run as ever, its
// cause naming the wait. Requests are counted at the server: nothing is sent twice that the
// service may have taken. The other faults, at each kind of request, are in
// retry_faults_test.cpp; a start whose answer was lost, in retry_start_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports.hpp"
#include "samples.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"

namespace {

using testkit::Reply;

// The header value goes out exactly as given, so one helper serves both a count of seconds and an
// HTTP date. The body stays empty, leaving the client no error text to print.
Reply asksToWait(int status, const std::string& retryAfter) {
    Reply r(status, "");
    r.headers.emplace_back("Retry-After", retryAfter);
    return r;
}

// GoogleTest builds a new fixture for each test, so the journal and the request count start
// afresh, while several runs within one test share them.
class Retry : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(util::writeFile(dir_ / "upo.xml", "<UPO/>")); }

    // The arguments are taken by value because the program and its keys are inserted in front of
    // them. The journal sits in the scratch folder, so a later --history run in the same test
    // reads what an earlier run recorded.
    testkit::ProcessResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key"});
        return testkit::runProcess(args, dir_.path(),
                                   {"BRISVAL_JOURNAL=" + testkit::exePath(dir_ / "journal.sqlite3")});
    }
    std::vector<std::string> visualize(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--upo-visualize", "--in-file", dir_ / "upo.xml", "--format",      "pdf",
                                      "--lang",          "en",        "--out-file",     dir_ / "upo.pdf"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // These lines come before the outcome of the request, so the tests expect them at the head of
    // a successful run and as the whole output of a failed one.
    std::string saved() const { return "Output format:   PDF\nOutput language: EN\n"; }

    testkit::FakeServer server_{e2e::kFakePort};
    testkit::ScratchDir dir_;
};

TEST_F(Retry, EachWaitOnceThenSuccess) {
    struct Row {
        const char* name;
        Reply first;
        std::string line;
    };
    const std::vector<Row> rows{
        {"busy, seconds", asksToWait(429, "0"), "Service busy (429): retrying in 1 s, try 2 of 3"},
        {"unavailable, seconds", asksToWait(503, "0"), "Service unavailable (503): retrying in 1 s, try 2 of 3"},
        {"busy, a date gone by", asksToWait(429, "Sun, 06 Nov 1994 08:49:37 GMT"),
         "Service busy (429): retrying in 1 s, try 2 of 3"},
        {"unavailable, a date gone by", asksToWait(503, "Thu, 29 Feb 1996 00:00:00 GMT"),
         "Service unavailable (503): retrying in 1 s, try 2 of 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.clearRequests();
        server_.enqueue(row.first);
        server_.enqueue(Reply(200, "%PDF-1.7", "application/pdf"));
        const auto r = run(visualize({"--retry", "2"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, saved() + row.line + "\nUPO visualization saved to: " + testkit::exePath(dir_ / "upo.pdf") +
                             "\nDone\n");
        EXPECT_EQ(server_.requests().size(), 2u);
    }
}

TEST_F(Retry, WithoutRetryTheAnswerEndsTheRunAndItsCauseNamesTheWait) {
    server_.enqueue(asksToWait(429, "30"));
    const auto r = run(visualize());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, saved());
    EXPECT_EQ(r.err,
              "ERR:  (code: 0)\n  cause: the service answered 429 Too Many Requests with an empty body; the service "
              "asked to wait 30 s before trying again\n");
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(Retry, AWaitLongerThanAnHourEndsTheRun) {
    server_.enqueue(asksToWait(503, "3700"));
    const auto r = run(visualize({"--retry", "3"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, saved());
    EXPECT_EQ(r.err,
              "ERR:  (code: 0)\n  cause: the service asked to wait 3700 s before trying again, longer than the "
              "3600 s a retry waits at most\n");
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(Retry, AStartRefusedAsBusyIsSentAgainUnderTheSameId) {
    std::atomic<int> starts = 0;
    server_.setHandler([&starts](const testkit::RecordedRequest& request) {
        if (request.method == "POST") return ++starts == 1 ? asksToWait(429, "0") : Reply(200, R"({"result":true})");
        return Reply(200, R"({"uploadId":"x","sessionId":"S-1","invoiceInfo":{"status":{"code":200,)"
                          R"("description":"Invoice accepted"}}})");
    });
    const auto r = run({"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--retry", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nService busy (429): retrying in 1 s, try 2 of 3\nWaiting for results...\n"),
              std::string::npos)
        << r.out;
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[0].body, requests[1].body);  // the same id, the same request
    EXPECT_EQ(requests[2].method, "GET");

    const auto history = run({"--history", "--format", "json", "--out-file", dir_ / "h.json"});
    ASSERT_EQ(history.status, 0) << history.err;
    const auto jobs = nlohmann::json::parse(util::readFile(dir_ / "h.json").value_or("[]"));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["retries"], 1);
    EXPECT_EQ(jobs[0]["outcome"], "accepted");
}

}  // namespace
