// Waiting for a job against a scripted service: the progress line, which answers count as
// "not finished", the pauses, and what comes back.
#include "cli/jobs/wait_for_result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/fake_server.hpp"

namespace {

using client::BoxUploadInvoiceStatusResponse;
using testkit::Reply;

// Port 1 on the loopback: the connection is refused at once.
constexpr const char* kNobodyListens = "http://127.0.0.1:1/api";
// Serves both as the id in the request path and as the uploadId in the scripted answer.
constexpr const char* kUploadId = "0b9c56a4-3a0e-4f5e-9a51-2f6f1c1a7d21";

Reply ready() {
    return {200, R"({"uploadId":"0b9c56a4-3a0e-4f5e-9a51-2f6f1c1a7d21","sessionId":"S-1",)"
                 R"("invoiceInfo":{"status":{"code":200,"description":"Invoice accepted"}}})"};
}
// The HTTP status is 400 for each code, so only the code in the body can tell "not finished" from
// a real failure. The client turns the body into "Job state (code: 400): d" for code 400.
Reply serviceError(int code) {
    return {400, R"({"error":{"code":)" + std::to_string(code) + R"(,"description":"Job state","details":"d"}})"};
}

struct Row {
    const char* name;
    std::vector<Reply> script;  // answers to the polls, in order
    std::int64_t attempts;
    int polls;  // requests that reach the service
    int pauses;
    std::string line;   // the whole progress line
    const char* error;  // nullptr: the outcome is expected
};

// The line starts with two dots and gains one for each poll: one poll shows three dots in all,
// sixty show 62.
std::string dots(int n) { return "Waiting for results.." + std::string(static_cast<std::size_t>(n), '.') + "\n"; }

class WaitForResult : public ::testing::TestWithParam<Row> {};

// Runs one row: the fake server plays the script, waitForResult polls it through the real client,
// and the printed line, the requests, the pauses and the outcome are compared with the row.
TEST_P(WaitForResult, FollowsTheScript) {
    const Row& row = GetParam();
    testkit::FakeServer server;
    for (const auto& reply : row.script) server.enqueue(reply);
    // Once the script runs out each further poll gets "not finished". The NeverFinished row has an
    // empty script and relies on this for all its sixty answers.
    server.setDefault(serviceError(150));
    auto c = client::BrisvalClient::NewBrisvalClient(server.origin() + "/api", "id", "key");

    cli::Options options;
    options.pollAttempts = row.attempts;
    options.pollInterval = std::chrono::milliseconds(1234);
    std::vector<std::chrono::nanoseconds> pauses;
    int polls = 0;
    // Counts the calls on this side; the server's own count is compared with the same number
    // below, so a hidden repeat inside the client would show.
    const cli::StatusPoll<BoxUploadInvoiceStatusResponse> poll = [&] {
        ++polls;
        return c.BoxUploadInvoiceStatus(kUploadId);
    };

    ::testing::internal::CaptureStdout();
    // The pause is only recorded, so no row waits for real.
    const auto result = cli::waitForResult(options, poll, [&](std::chrono::nanoseconds d) { pauses.push_back(d); });
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, row.line);
    EXPECT_EQ(polls, row.polls);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(row.polls));
    for (const auto& request : server.requests())
        EXPECT_EQ(request.target, std::string("/api/box/upload/invoice/") + kUploadId);
    // Comparing whole vectors checks the number of pauses and the length of each at once.
    EXPECT_EQ(pauses, std::vector<std::chrono::nanoseconds>(static_cast<std::size_t>(row.pauses),
                                                            std::chrono::milliseconds(1234)));
    if (row.error) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), row.error);
    } else {
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->SessionId, "S-1");
        EXPECT_EQ(result->InvoiceInfo.Status.Code, 200);
    }
}

// A wait that ends with an answer pauses between polls, so four polls make three pauses. A timeout
// also pauses after the last poll: sixty polls, sixty pauses. With zero or negative attempts there
// is no poll at all, and the result is a timeout straight away even though an answer is ready.
const Row kRows[] = {
    {"ReadyAtOnce", {ready()}, 60, 1, 0, "Waiting for results...\n", nullptr},
    {"NotFinishedMixThenReady",
     {serviceError(100), serviceError(150), serviceError(100), ready()},
     60,
     4,
     3,
     "Waiting for results......\n",
     nullptr},
    {"OtherCodeAtSecondPoll",
     {serviceError(100), serviceError(400)},
     60,
     2,
     1,
     "Waiting for results....\n",
     "Job state (code: 400): d"},
    {"CodeNextToNotFinishedIsAnError",
     {serviceError(101)},
     60,
     1,
     0,
     "Waiting for results...\n",
     "Job state (code: 101): d"},
    {"ReadyAtTheLastAttempt",
     {serviceError(150), serviceError(150), ready()},
     3,
     3,
     2,
     "Waiting for results.....\n",
     nullptr},
    {"NeverFinished", {}, 60, 60, 60, "Waiting for results" + std::string(62, '.') + "\n", "timeout"},
    {"ZeroAttempts", {ready()}, 0, 0, 0, "Waiting for results..\n", "timeout"},
    {"NegativeAttempts", {ready()}, -1, 0, 0, "Waiting for results..\n", "timeout"},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Script, WaitForResult, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// An answer the client cannot decode is a failure on this side: no further polls.
TEST(WaitForResultFailures, UndecodableAnswerEndsTheWait) {
    testkit::FakeServer server;
    // One "not finished" answer comes first, so the wait is already under way when the broken one
    // arrives; that accounts for the single pause and the two dots.
    server.enqueue(serviceError(100));
    // Status 200 with JSON that is cut short: the request succeeds and only the decoding fails.
    server.enqueue({200, "{\"uploadId\":"});
    auto c = client::BrisvalClient::NewBrisvalClient(server.origin() + "/api", "id", "key");
    cli::Options options;
    int pauses = 0;
    ::testing::internal::CaptureStdout();
    // The outcome's type is spelled out because it cannot be deduced from a lambda.
    const auto result = cli::waitForResult<BoxUploadInvoiceStatusResponse>(
        options, [&] { return c.BoxUploadInvoiceStatus(kUploadId); }, [&](auto) { ++pauses; });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dots(2));
    ASSERT_FALSE(result);
    ASSERT_NE(c.GetLastError(), nullptr);
    EXPECT_EQ(c.GetLastError()->Code, static_cast<std::int32_t>(client::ClientError::InvalidResponseFormat));
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(server.requests().size(), 2u);
}

// Nothing listens: the transport failure (the facade's code 5005) is returned at once, never retried.
TEST(WaitForResultFailures, ConnectionFailureIsNotRetried) {
    auto c = client::BrisvalClient::NewBrisvalClient(kNobodyListens, "id", "key");
    cli::Options options;
    int polls = 0, pauses = 0;
    ::testing::internal::CaptureStdout();
    const auto result = cli::waitForResult<BoxUploadInvoiceStatusResponse>(
        options,
        [&] {
            ++polls;
            return c.BoxUploadInvoiceStatus(kUploadId);
        },
        [&](auto) { ++pauses; });
    // The dot is there although the poll failed: each poll adds its dot whatever its answer.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dots(1));
    ASSERT_FALSE(result);
    ASSERT_NE(c.GetLastError(), nullptr);
    EXPECT_EQ(c.GetLastError()->Code, static_cast<std::int32_t>(client::ClientError::Exception));
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(pauses, 0);
}

// The outcome passes through untouched, whatever it holds.
TEST(WaitForResultPassThrough, ByteOutcome) {
    cli::Options options;
    ::testing::internal::CaptureStdout();
    // The length 6 is needed because the bytes contain a zero; without it the string would end
    // after the first four.
    const auto result = cli::waitForResult<std::string>(
        options, [] { return util::Result<std::string>(std::string("PK\x03\x04\0z", 6)); }, [](auto) {});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dots(1));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::string("PK\x03\x04\0z", 6));
}

}  // namespace
