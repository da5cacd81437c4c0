// Retries: the pauses, which endings are tried again and with which line, the loop against a
// scripted sequence of answers, and the starting call of a job against a scripted service
// (counting the starting requests that arrive). Pauses are recorded, never slept.
#include "cli/jobs/retry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/job_start.hpp"
#include "testkit/fake_server.hpp"

namespace cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// What a plan did: its lines, its pauses and its count.
struct Recorder {
    // Filled only through the callbacks that plan() hands out, so the three members show what the
    // code under test asked for, in the order it asked.
    std::vector<std::string> lines;
    std::vector<nanoseconds> pauses;
    int counted = 0;

    // The callbacks capture this recorder's address, so it has to stay in place and outlive the
    // plan it hands out; the tests keep it as a local until the last check. Left at 0.0, the
    // jitter draws the low end of each backoff, which makes the pauses in the tables below exact:
    // 500 ms, 1 s, 2 s, 4 s, 8 s.
    RetryPlan plan(int limit, double jitter = 0.0) {
        RetryPlan p;
        p.limit = limit;
        p.pause = [this](nanoseconds d) { pauses.push_back(d); };
        p.jitter = [jitter] { return jitter; };
        // The notice gets a view, so its text is copied into a string that still exists when the
        // test compares the lines after the call.
        p.notice = [this](std::string_view line) { lines.emplace_back(line); };
        p.counted = [this] { ++counted; };
        return p;
    }
};

// The pause is half of a doubling step plus the jitter times the other half. After two tries the
// step is 2 s, so 0.5 gives 1 s + 0.5 s = 1500 ms. After seven it would be 64 s but is held at 60
// s, hence 30 s to 60 s. Forty tries at 0.25 give 30 s + 7.5 s = 37500 ms: a large count stays
// under the same top.
TEST(Backoff, DoublesFromOneSecondWithTheUpperHalfDrawnUpToSixty) {
    struct Row {
        int tried;
        double jitter;
        nanoseconds pause;
    };
    for (const Row& row : std::vector<Row>{{1, 0.0, 500ms},
                                           {1, 1.0, 1s},
                                           {2, 0.5, 1500ms},
                                           {3, 0.0, 2s},
                                           {6, 0.0, 16s},
                                           {7, 0.0, 30s},
                                           {7, 1.0, 60s},
                                           {40, 0.25, 37500ms}}) {
        EXPECT_EQ(backoff(row.tried, row.jitter), row.pause) << row.tried << " " << row.jitter;
    }
}

// No named wait and a wait of 0 s are different inputs, yet the table expects the plain backoff
// from both.
TryEnding answered(int status, std::optional<seconds> retryAfter = std::nullopt) {
    return {status, false, true, true, retryAfter};
}
// No status means that no reply came. requestLeft then picks the wording: true reads "Connection
// lost", false "No connection". decide() tries both again.
TryEnding lost(bool requestLeft) { return {std::nullopt, true, requestLeft, false, std::nullopt}; }

struct DecideRow {
    // Becomes the last part of the test's name, where gtest takes only letters, digits and
    // underscores and wants no duplicates.
    const char* name;
    // Retries on top of the first try: a limit of 3 allows 4 tries, which is the "of 4" in the
    // lines.
    int limit;
    // Tries already made, the one that just ended included, while the line names the next. With a
    // limit of 3, tried 3 still leads to "try 4 of 4" and tried 4 stops.
    int tried;
    TryEnding ending;
    Decision::Kind kind;
    std::string line;  // again: the line; tooLong: the cause
    // Stays zero in the stop and tooLong rows, so decide() is also held to giving no pause when no
    // try follows.
    nanoseconds pause = {};
};

class Decide : public ::testing::TestWithParam<DecideRow> {};

TEST_P(Decide, TriesAgainOnlyWhatIsWorthIt) {
    const DecideRow& row = GetParam();
    Recorder r;
    const Decision d = decide(r.plan(row.limit), row.tried, row.ending);
    EXPECT_EQ(d.kind, row.kind);
    // Only tooLong explains itself through cause; the other kinds are compared by line. A stop row
    // has an empty text, so a stray line fails here.
    EXPECT_EQ(d.kind == Decision::tooLong ? d.cause : d.line, row.line);
    EXPECT_EQ(d.pause, row.pause);
}

// One second past the bound; the row AnHourIsKept shows that exactly 3600 s is still waited. The
// loop's table expects the same text as the cause of the error that comes back.
const std::string kTooLong =
    "the service asked to wait 3601 s before trying again, longer than the 3600 s a retry waits at most";

// A wait named by the service counts only when it is longer than the backoff. After five tries the
// backoff is 8 s, half of a 16 s step, so a named 3 s still pauses 8 s and a named 9 s pauses 9 s.
// The line shows whole seconds while the pause keeps its exact value: 500 ms reads "1 s". An
// ending with neither a status nor a lost connection stops at once.
INSTANTIATE_TEST_SUITE_P(
    Table, Decide,
    ::testing::Values(DecideRow{"NoRetriesAsked", 0, 1, answered(503), Decision::stop, ""},
                      DecideRow{"TriesUsedUp", 3, 4, answered(503), Decision::stop, ""},
                      DecideRow{"ConnectionLost", 3, 1, lost(true), Decision::again,
                                "Connection lost: retrying in 1 s, try 2 of 4", 500ms},
                      DecideRow{"NoConnection", 3, 2, lost(false), Decision::again,
                                "No connection: retrying in 1 s, try 3 of 4", 1s},
                      DecideRow{"LastTry", 3, 3, answered(500), Decision::again,
                                "Service error (500): retrying in 2 s, try 4 of 4", 2s},
                      DecideRow{"Timeout408", 1, 1, answered(408), Decision::again,
                                "Request timed out (408): retrying in 1 s, try 2 of 2", 500ms},
                      DecideRow{"BadGateway", 1, 1, answered(502), Decision::again,
                                "Bad gateway (502): retrying in 1 s, try 2 of 2", 500ms},
                      DecideRow{"GatewayTimeout", 1, 1, answered(504), Decision::again,
                                "Gateway timeout (504): retrying in 1 s, try 2 of 2", 500ms},
                      DecideRow{"BusyWithoutWait", 1, 1, answered(429), Decision::again,
                                "Service busy (429): retrying in 1 s, try 2 of 2", 500ms},
                      DecideRow{"BusyNamesItsWait", 3, 1, answered(429, 30s), Decision::again,
                                "Service busy (429): retrying in 30 s, try 2 of 4", 30s},
                      DecideRow{"NoTimeKeepsTheBackoff", 3, 1, answered(503, 0s), Decision::again,
                                "Service unavailable (503): retrying in 1 s, try 2 of 4", 500ms},
                      DecideRow{"AShorterWaitKeepsTheBackoff", 6, 5, answered(429, 3s), Decision::again,
                                "Service busy (429): retrying in 8 s, try 6 of 7", 8s},
                      DecideRow{"ALongerWaitIsKept", 6, 5, answered(429, 9s), Decision::again,
                                "Service busy (429): retrying in 9 s, try 6 of 7", 9s},
                      DecideRow{"TenMinutesAreKept", 3, 1, answered(503, 600s), Decision::again,
                                "Service unavailable (503): retrying in 600 s, try 2 of 4", 600s},
                      DecideRow{"AnHourIsKept", 3, 1, answered(503, 3600s), Decision::again,
                                "Service unavailable (503): retrying in 3600 s, try 2 of 4", 3600s},
                      DecideRow{"LongerEndsTheRun", 3, 1, answered(503, 3601s), Decision::tooLong, kTooLong},
                      DecideRow{"BadRequest", 3, 1, answered(400), Decision::stop, ""},
                      DecideRow{"NotFound", 3, 1, answered(404), Decision::stop, ""},
                      DecideRow{"Conflict", 3, 1, answered(409), Decision::stop, ""},
                      DecideRow{"NotImplemented", 3, 1, answered(501), Decision::stop, ""},
                      DecideRow{"SuccessWithoutRecord", 3, 1, answered(200), Decision::stop, ""},
                      DecideRow{"ClientSideFailure", 3, 1, TryEnding{}, Decision::stop, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// A scripted sequence of answers: each try takes the next, and the ending says how it ended.
struct Script {
    std::vector<std::pair<util::Result<int>, TryEnding>> answers;
    std::size_t next = 0;
    TryEnding current;

    // The ending is stored from the same entry as the result, before next moves on, because the
    // loop reads it through a separate callback after the call. If the loop calls more often than
    // the row has answers, at() throws and the test fails.
    util::Result<int> call() {
        current = answers.at(next).second;
        return answers.at(next++).first;
    }
};

std::pair<util::Result<int>, TryEnding> ok(int value) { return {value, answered(200)}; }
std::pair<util::Result<int>, TryEnding> failed(TryEnding ending) {
    return {std::unexpected(util::Error("5005: failed")), ending};
}

struct LoopRow {
    const char* name;
    int limit;
    std::vector<std::pair<util::Result<int>, TryEnding>> answers;
    // One more than the number of lines in each row, as a repeat is announced once before it is
    // made.
    std::size_t calls;
    std::vector<std::string> lines;
    std::optional<int> value;  // none: the error "5005: failed" comes back
    std::string cause = {};
};

class RetryLoop : public ::testing::TestWithParam<LoopRow> {};

TEST_P(RetryLoop, FollowsTheScript) {
    const LoopRow& row = GetParam();
    Script script{row.answers, 0, {}};
    Recorder r;
    // Both callbacks share one script by reference. The ending comes first in the argument list,
    // but it describes a try only once the call has set it.
    const auto result = retrying(
        r.plan(row.limit), [&] { return script.current; }, [&] { return script.call(); });
    EXPECT_EQ(script.next, row.calls);
    EXPECT_EQ(r.lines, row.lines);
    EXPECT_EQ(r.pauses.size(), row.lines.size());
    // Repeats are counted, not the first try: the row with six calls expects five lines, five
    // pauses and a count of 5.
    EXPECT_EQ(r.counted, static_cast<int>(row.lines.size()));
    // Has to end the test on a mismatch, since the value and the error may each be read only on
    // their own side of the result.
    ASSERT_EQ(result.has_value(), row.value.has_value());
    if (result) {
        EXPECT_EQ(*result, *row.value);
    } else {
        EXPECT_EQ(result.error().message(), "5005: failed");
        // The pointer is null when no cause was attached, which is read as "" to match the rows
        // without one. A wait that is too long adds its explanation here, and the message of the
        // call's own error stays unchanged.
        const util::Error* cause = result.error().unshownCause();
        EXPECT_EQ(cause ? cause->message() : "", row.cause);
    }
}

// The backoff grows with the number of tries, not per kind of failure: in the long row each ending
// occurs once, yet the fourth failure waits 4 s and the fifth 8 s. After the third, the named 2 s
// and the backoff of 2 s agree.
INSTANTIATE_TEST_SUITE_P(
    Table, RetryLoop,
    ::testing::Values(LoopRow{"FirstTry", 3, {ok(7)}, 1, {}, 7},
                      LoopRow{
                          "EachRetryableOnceThenSuccess",
                          5,
                          {failed(lost(false)), failed(lost(true)), failed(answered(429, 2s)), failed(answered(503)),
                           failed(answered(504)), ok(7)},
                          6,
                          {"No connection: retrying in 1 s, try 2 of 6", "Connection lost: retrying in 1 s, try 3 of 6",
                           "Service busy (429): retrying in 2 s, try 4 of 6",
                           "Service unavailable (503): retrying in 4 s, try 5 of 6",
                           "Gateway timeout (504): retrying in 8 s, try 6 of 6"},
                          7},
                      LoopRow{"TriesRunOut",
                              1,
                              {failed(lost(true)), failed(lost(true))},
                              2,
                              {"Connection lost: retrying in 1 s, try 2 of 2"},
                              std::nullopt},
                      LoopRow{"WithoutRetriesAsked", 0, {failed(answered(503))}, 1, {}, std::nullopt},
                      LoopRow{"RefusalIsFinal", 3, {failed(answered(400))}, 1, {}, std::nullopt},
                      LoopRow{"WaitTooLong", 3, {failed(answered(429, 3601s))}, 1, {}, std::nullopt, kTooLong}),
    [](const auto& row) { return std::string(row.param.name); });

// The starting call of an invoice upload against a scripted service: starts are POSTs, status
// questions GETs. Each list is answered in order; the last answer repeats.
const std::string kRecord404 = R"({"error":{"code":404,"description":"Not found","details":"no job"}})";
// The table serves this with status 400, and the start still counts as taken: a 400 to a question
// can show that the job exists, whereas a 400 to the start itself is a refusal.
const std::string kRunning = R"({"error":{"code":150,"description":"In progress"}})";

struct StartRow {
    const char* name;
    int limit;
    std::vector<testkit::Reply> starts;
    std::vector<testkit::Reply> statuses;
    std::size_t startsSent;
    std::size_t questions;
    // Three outcomes: "no" when the start was surely refused (429 with no retry left, 400), "yes"
    // when it was accepted or the service knows the job, "unknown" when the job may exist but
    // nothing confirmed it.
    client::Taken taken;
    std::vector<std::string> lines;
};

class StartJob : public ::testing::TestWithParam<StartRow> {};

TEST_P(StartJob, SendsAgainOnlyWhatWasNotTaken) {
    const StartRow& row = GetParam();
    testkit::FakeServer server;
    std::size_t posts = 0, gets = 0;
    server.setHandler([&](const testkit::RecordedRequest& request) {
        // The index stops at the last entry, so a list with one reply gives it to every later
        // start too.
        if (request.method == "POST") return row.starts.at(std::min(posts++, row.starts.size() - 1));
        // With an empty list size() - 1 wraps to the largest value and at() throws, so the rows
        // without statuses are those that expect no question.
        return row.statuses.at(std::min(gets++, row.statuses.size() - 1));
    });
    auto c = client::BrisvalClient::NewBrisvalClient(server.origin() + "/api", "key-id", "secret");
    Recorder r;
    const std::string id = "0b9c56a4-3a0e-4f5e-9a51-2f6f1c1a7d21";
    client::BoxUploadInvoiceRequest request;
    request.UploadId = id;
    // The start and the question are separate callbacks under one plan. When an ending leaves it
    // open whether the job was taken, the question goes out after the pause, and the start is sent
    // again only if the service knows no such job. That order keeps one upload from being started
    // twice.
    const StartEnding ending = startJob(
        r.plan(row.limit), c, [&] { return c.BoxUploadInvoice(request); },
        [&] { return question(c.BoxUploadInvoiceStatus(id)); });
    EXPECT_EQ(ending.taken, row.taken);
    // For "no" and "unknown", accepted may be empty or false but not true; has_value() is tested
    // first because an empty optional must not be read.
    EXPECT_EQ(ending.accepted.has_value() && *ending.accepted, row.taken == client::Taken::yes);
    EXPECT_EQ(r.lines, row.lines);
    EXPECT_EQ(r.counted, static_cast<int>(row.lines.size()));
    const auto requests = server.requests();
    std::size_t startsSent = 0;
    for (const auto& req : requests) {
        startsSent += req.method == "POST";
        // Every start and every question is about the one job.
        EXPECT_NE((req.target + req.body).find(id), std::string::npos) << req.target;
    }
    EXPECT_EQ(startsSent, row.startsSent);
    // What is not a POST is a question, the same split that the handler makes.
    EXPECT_EQ(requests.size() - startsSent, row.questions);
}

const testkit::Reply kTaken{200, R"({"result":true})"};

// Starts and questions draw on one count of tries. In QuestionBusyThenAnswered the start fails
// with 500 (try 2 of 4 follows), the question gets 503 (try 3 of 4 follows), and the next question
// finds the job: one start, two questions. In UnknownToTheServiceAndTriesRunOut the question and
// the second start share the one announced retry, and the second 504 leaves the outcome unknown. A
// 429 needs no question, as the start was not taken.
INSTANTIATE_TEST_SUITE_P(
    Table, StartJob,
    ::testing::Values(StartRow{"TakenAtOnce", 3, {kTaken}, {}, 1, 0, client::Taken::yes, {}},
                      StartRow{"RefusedBusyThenTaken",
                               3,
                               {{429, ""}, kTaken},
                               {},
                               2,
                               0,
                               client::Taken::yes,
                               {"Service busy (429): retrying in 1 s, try 2 of 4"}},
                      StartRow{"BusyWithoutRetries", 0, {{429, ""}}, {}, 1, 0, client::Taken::no, {}},
                      StartRow{"RefusedForGood", 3, {{400, kRecord404}}, {}, 1, 0, client::Taken::no, {}},
                      StartRow{"UnknownButKnownToTheService",
                               3,
                               {{503, ""}},
                               {{400, kRunning}},
                               1,
                               1,
                               client::Taken::yes,
                               {"Service unavailable (503): retrying in 1 s, try 2 of 4"}},
                      StartRow{"UnknownAndUnknownToTheService",
                               3,
                               {{502, ""}, kTaken},
                               {{404, kRecord404}},
                               2,
                               1,
                               client::Taken::yes,
                               {"Bad gateway (502): retrying in 1 s, try 2 of 4"}},
                      StartRow{"QuestionBusyThenAnswered",
                               3,
                               {{500, ""}},
                               {{503, ""}, {400, kRunning}},
                               1,
                               2,
                               client::Taken::yes,
                               {"Service error (500): retrying in 1 s, try 2 of 4",
                                "Service unavailable (503): retrying in 1 s, try 3 of 4"}},
                      StartRow{"UnknownToTheServiceAndTriesRunOut",
                               1,
                               {{504, ""}},
                               {{404, kRecord404}},
                               2,
                               1,
                               client::Taken::unknown,
                               {"Gateway timeout (504): retrying in 1 s, try 2 of 2"}},
                      StartRow{"ConflictIsNotSentAgain", 3, {{409, ""}}, {}, 1, 0, client::Taken::unknown, {}},
                      StartRow{"EmptySuccessIsNotSentAgain", 3, {{200, ""}}, {}, 1, 0, client::Taken::unknown, {}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace cli
