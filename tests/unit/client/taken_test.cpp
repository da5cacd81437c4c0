// Taken or not: every way a starting call (an invoice upload, a batch upload, a download
// order) can end, and whether the service took its job. A job is not taken only when nothing
// of the request left, or when the answer refuses it; everything else is unknown.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "client/brisval_client.hpp"
#include "client/taken.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/slow_peer.hpp"
#include "util/file.hpp"

namespace {

using client::CallEnding;
using client::Taken;

// Puts a Taken into words, so that a failed comparison prints "not taken" instead of the raw value
// of an enum class. Whatever is neither yes nor no comes out as "unknown".
std::string named(Taken t) { return t == Taken::yes ? "taken" : t == Taken::no ? "not taken" : "unknown"; }

// Feeds hand-built endings straight to takenBy, without server or client, so the rule is pinned
// even for statuses that the facade test below leaves out, such as 302, 407 or 499.
TEST(TakenBy, EveryEndingOfAStartingCall) {
    struct Row {
        const char* name;
        CallEnding ending;
        Taken taken;
    };
    // The values of an ending stand in this order: whether the request left, the HTTP status, the
    // Result flag of the answer, and whether it carried an error record. The second row shows that
    // the first value outweighs the rest: with false there, even 500 with Result true is not
    // taken. Among the 4xx rows 408 and 409 are unknown while the others are refusals, and the
    // record changes nothing: 500 is unknown with it and without it.
    const std::vector<Row> rows{
        {"nothing left (refused input, no connection, tunnel or TLS)",
         {false, std::nullopt, std::nullopt, false},
         Taken::no},
        {"nothing left, whatever else is set", {false, 500, true, true}, Taken::no},
        {"lost, stalled or cut answer", {true, std::nullopt, std::nullopt, false}, Taken::unknown},
        {"200 with Result true", {true, 200, true, false}, Taken::yes},
        {"202 with Result true", {true, 202, true, false}, Taken::yes},
        {"200 with Result false", {true, 200, false, false}, Taken::no},
        {"200 without a readable record", {true, 200, std::nullopt, false}, Taken::unknown},
        {"204 without a body", {true, 204, std::nullopt, false}, Taken::unknown},
        {"302 redirect", {true, 302, std::nullopt, false}, Taken::unknown},
        {"400 with a record", {true, 400, std::nullopt, true}, Taken::no},
        {"401 without a body", {true, 401, std::nullopt, false}, Taken::no},
        {"403", {true, 403, std::nullopt, true}, Taken::no},
        {"404", {true, 404, std::nullopt, true}, Taken::no},
        {"405", {true, 405, std::nullopt, false}, Taken::no},
        {"407 of a proxy", {true, 407, std::nullopt, false}, Taken::no},
        {"408 request timeout", {true, 408, std::nullopt, false}, Taken::unknown},
        {"409 the id exists", {true, 409, std::nullopt, true}, Taken::unknown},
        {"413", {true, 413, std::nullopt, false}, Taken::no},
        {"415", {true, 415, std::nullopt, false}, Taken::no},
        {"422", {true, 422, std::nullopt, true}, Taken::no},
        {"429", {true, 429, std::nullopt, false}, Taken::no},
        {"499", {true, 499, std::nullopt, false}, Taken::no},
        {"500 without a body", {true, 500, std::nullopt, false}, Taken::unknown},
        {"500 with the service's record", {true, 500, std::nullopt, true}, Taken::unknown},
        {"502 of a gateway", {true, 502, std::nullopt, false}, Taken::unknown},
        {"503 with the service's record", {true, 503, std::nullopt, true}, Taken::unknown},
        {"504", {true, 504, std::nullopt, false}, Taken::unknown},
    };
    // One loop checks the whole table, so the row's name in the message is what tells which ending
    // failed.
    for (const Row& row : rows) EXPECT_EQ(named(client::takenBy(row.ending)), named(row.taken)) << row.name;
}

// The same rule as the facade applies it to real answers of each starting call.
class FacadeTaken : public ::testing::Test {
protected:
    // Has to stay above api: members are initialized in the order of their declaration, and api
    // takes its address from server.origin().
    testkit::FakeServer server;
    client::BrisvalClient api = client::BrisvalClient::NewBrisvalClient(server.origin() + "/api", "id", "key");
    testkit::ScratchDir dir;

    // The three starting calls, each made once.
    std::vector<std::pair<std::string, std::function<util::Result<bool>(client::BrisvalClient&)>>> calls() {
        // Four signature bytes and 18 zero bytes make the 22-byte end record of a ZIP archive,
        // which alone is an archive without entries. The check is an EXPECT since an ASSERT cannot
        // stand in a function that returns a value.
        const std::string zip = dir.file("batch.zip");
        EXPECT_TRUE(util::writeFile(zip, "PK\x05\x06" + std::string(18, '\0')));
        // The batch lambda captures zip by value because the functions run after this method has
        // returned. Each takes the client as an argument, so the same three calls serve api as
        // well as the clients that other tests build.
        return {
            {"upload invoice", [](auto& c) { return c.BoxUploadInvoice(client::BoxUploadInvoiceRequest{}); }},
            {"upload batch", [zip](auto& c) { return c.BoxUploadBatchFile(client::BoxUploadBatchRequest{}, zip); }},
            {"download order", [](auto& c) { return c.BoxDownloadInvoices(client::BoxDownloadInvoicesRequest{}); }},
        };
    }
};

const std::string kRecord = R"({"error":{"code":7,"description":"Refused","details":"why"}})";

TEST_F(FacadeTaken, EveryAnswerToEachStartingCall) {
    struct Row {
        testkit::Reply reply;
        Taken taken;
        // Stays false unless a row sets it, so just the rows answered with kRecord name it; the
        // last row spells it out because its body, "null", is JSON and still no record.
        bool errorRecord = false;
    };
    const std::vector<Row> rows{
        {{200, R"({"result":true})"}, Taken::yes},
        {{200, R"({"result":false})"}, Taken::no},
        {{200, ""}, Taken::unknown},
        {{200, "null"}, Taken::unknown},
        {{200, "{}"}, Taken::unknown},
        {{200, R"({"result": tru)"}, Taken::unknown},
        {{200, "<html>OK</html>", "text/html"}, Taken::unknown},
        {{400, kRecord}, Taken::no, true},
        {{401, ""}, Taken::no},
        {{403, "<html>Forbidden</html>", "text/html"}, Taken::no},
        {{404, kRecord}, Taken::no, true},
        {{413, ""}, Taken::no},
        {{422, kRecord}, Taken::no, true},
        {{429, ""}, Taken::no},
        {{408, ""}, Taken::unknown},
        {{409, kRecord}, Taken::unknown, true},
        {{500, ""}, Taken::unknown},
        {{500, kRecord}, Taken::unknown, true},
        {{502, "<html>Bad Gateway</html>", "text/html"}, Taken::unknown},
        {{503, kRecord}, Taken::unknown, true},
        // An empty record is no record of the service's.
        {{503, "null"}, Taken::unknown, false},
    };
    // Three calls times 21 rows go through one client, so every answer must also replace the
    // ending that the call before it left.
    for (const auto& [name, call] : calls()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(fmt::format("{}: {} {}", name, row.reply.status, row.reply.body));
            // Queued before the call, since the server needs the reply at hand when the request
            // arrives.
            server.enqueue(row.reply);
            const auto flag = call(api);
            // A failed call gives an empty result and a refusal in a 200 gives false; both count
            // as false here. For 400 the flag is empty and the row says no, so false equals false.
            EXPECT_EQ(flag && *flag, row.taken == Taken::yes);
            EXPECT_EQ(named(api.LastRequestTaken()), named(row.taken));
            EXPECT_TRUE(api.LastCallEnding().requestLeft);
            EXPECT_EQ(api.LastCallEnding().status, row.reply.status);
            EXPECT_EQ(api.LastCallEnding().errorRecord, row.errorRecord);
        }
    }
}

TEST_F(FacadeTaken, NothingLeftWhenTheInputIsRefusedOrNoConnectionIsMade) {
    // Lives to the end of the test, because the port is sure to refuse connections just while this
    // object holds it.
    const testkit::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    auto unreachable =
        client::BrisvalClient::NewBrisvalClient(fmt::format("http://127.0.0.1:{}/api", closed.port()), "id", "key");
    for (auto& [name, call] : calls()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(call(unreachable));
        EXPECT_EQ(named(unreachable.LastRequestTaken()), "not taken");
        // Without an answer there is no status, which keeps "no connection" apart from an answer
        // that refuses the job.
        EXPECT_FALSE(unreachable.LastCallEnding().status);
    }
    // A batch file that cannot be opened is refused before anything is sent.
    EXPECT_FALSE(api.BoxUploadBatchFile(client::BoxUploadBatchRequest{}, dir.file("missing.zip")));
    EXPECT_EQ(named(api.LastRequestTaken()), "not taken");
    // The calls above went to the closed port, so an empty list here proves that the missing file
    // was noticed before the upload began.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FacadeTaken, AnAnswerThatNeverComesAfterTheRequestWentOutLeavesItUnknown) {
    // The peer takes the connection and the request, and never answers.
    const testkit::SlowPeer silent;
    ASSERT_EQ(silent.startError(), "");
    auto waiting =
        client::BrisvalClient::NewBrisvalClient(fmt::format("http://127.0.0.1:{}/api", silent.port()), "id", "key");
    // The peer stays silent, so this limit is what ends each of the three calls; a longer one
    // would be waited out three times.
    waiting.SetStallLimit(std::chrono::seconds(1));
    for (auto& [name, call] : calls()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(call(waiting));
        EXPECT_EQ(named(waiting.LastRequestTaken()), "unknown");
        // This is the one difference from the closed port: again no status, but the request went
        // out, and that turns "not taken" into "unknown".
        EXPECT_TRUE(waiting.LastCallEnding().requestLeft);
        EXPECT_FALSE(waiting.LastCallEnding().status);
    }
}

TEST_F(FacadeTaken, ASuccessClearsTheEndingOfTheCallBefore) {
    // The 409 with a record leaves an ending with errorRecord set, so the checks after the second
    // call would notice anything carried over from the first.
    server.enqueue({409, kRecord});
    ASSERT_FALSE(api.BoxUploadInvoice(client::BoxUploadInvoiceRequest{}));
    server.enqueue({200, R"({"result":true})"});
    ASSERT_TRUE(api.BoxUploadInvoice(client::BoxUploadInvoiceRequest{}));
    EXPECT_EQ(named(api.LastRequestTaken()), "taken");
    EXPECT_FALSE(api.LastCallEnding().errorRecord);
}

}  // namespace
