// The requests of one client, and of its copies, go over one connection while the server keeps
// it: nothing of one request (method, body, headers) reaches the next, a connection the server
// closed is opened again, one whose answer was cut or stood still is never used again, and a
// request goes out once, also when the connection closes under it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "client/http/body.hpp"
#include "client/http/http_client.hpp"
#include "client/http/transport_failure.hpp"
#include "testkit/scripted_peer.hpp"
#include "util/file.hpp"

namespace {

using client::http::Body;
using client::http::HttpClient;
using client::http::Request;
using testkit::ScriptedPeer;
using Step = ScriptedPeer::Step;

std::string origin(const ScriptedPeer& peer) { return "http://127.0.0.1:" + std::to_string(peer.port()); }

// A request with a header that names it, so that no header of one request hides in the next.
Request request(const ScriptedPeer& peer, std::string method, const std::string& path, const Body* body = nullptr) {
    return {std::move(method), origin(peer) + path, {{"X-Request", path.substr(1)}}, body};
}

TEST(ConnectionReuse, NothingOfOneRequestCarriesOverToTheNext) {
    ScriptedPeer peer({});
    ASSERT_EQ(peer.startError(), "");
    const std::string host = "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n";
    const Body bytes(std::string(R"({"a":1})"));
    // A body read from a file while it travels (libcurl's read callback and POST switch).
    util::FilePtr file(std::tmpfile());
    ASSERT_TRUE(file);
    ASSERT_GE(std::fputs("streamed", file.get()), 0);
    Body streamed;
    streamed.appendFile({file.get(), 0, 8});

    struct Case {
        Request request;
        std::string head, body;  // as the server got them
        std::string answer;      // the body of the answer, as the client got it
    };
    // Each request with a body, a method of its own or no answer body is followed by a plain GET.
    const Case cases[] = {
        {request(peer, "POST", "/post", &bytes),
         "POST /post HTTP/1.1\r\n" + host + "X-Request: post\r\nContent-Length: 7\r\n\r\n", R"({"a":1})", "answer 0"},
        {request(peer, "GET", "/get1"), "GET /get1 HTTP/1.1\r\n" + host + "X-Request: get1\r\n\r\n", "", "answer 1"},
        {request(peer, "PUT", "/put", &streamed),
         "PUT /put HTTP/1.1\r\n" + host + "X-Request: put\r\nContent-Length: 8\r\n\r\n", "streamed", "answer 2"},
        {request(peer, "GET", "/get2"), "GET /get2 HTTP/1.1\r\n" + host + "X-Request: get2\r\n\r\n", "", "answer 3"},
        {request(peer, "DELETE", "/delete"), "DELETE /delete HTTP/1.1\r\n" + host + "X-Request: delete\r\n\r\n", "",
         "answer 4"},
        {request(peer, "GET", "/get3"), "GET /get3 HTTP/1.1\r\n" + host + "X-Request: get3\r\n\r\n", "", "answer 5"},
        {request(peer, "HEAD", "/head"), "HEAD /head HTTP/1.1\r\n" + host + "X-Request: head\r\n\r\n", "", ""},
        // After a HEAD, libcurl must read the answer's body again.
        {request(peer, "GET", "/get4"), "GET /get4 HTTP/1.1\r\n" + host + "X-Request: get4\r\n\r\n", "", "answer 7"},
    };
    const HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method + " " + c.request.url);
        const auto got = client.send(c.request);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->body, c.answer);
    }
    const auto received = peer.received();
    ASSERT_EQ(received.size(), std::size(cases));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(cases[i].request.method + " " + cases[i].request.url);
        EXPECT_EQ(received[i].head, cases[i].head);
        EXPECT_EQ(received[i].body, cases[i].body);
        EXPECT_EQ(received[i].connection, 1);
    }
    EXPECT_EQ(peer.connections(), 1);
}

TEST(ConnectionReuse, CopiesOfAClientShareItsConnection) {
    ScriptedPeer peer({});
    ASSERT_EQ(peer.startError(), "");
    HttpClient first;
    ASSERT_TRUE(first.send(request(peer, "GET", "/a")));
    HttpClient copy = first;
    copy.setStallLimit(std::chrono::seconds(30));
    ASSERT_TRUE(copy.send(request(peer, "GET", "/b")));
    EXPECT_EQ(peer.connections(), 1);
    // A client of its own opens its own.
    ASSERT_TRUE(HttpClient().send(request(peer, "GET", "/c")));
    EXPECT_EQ(peer.connections(), 2);
}

TEST(ConnectionReuse, AConnectionTheServerClosedIsOpenedAgain) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        int connections;  // for three requests
    };
    const Case cases[] = {
        {"kept", {Step::Answer, Step::Answer, Step::Answer}, 1},
        {"closed after each answer, unannounced",
         {Step::AnswerAndClose, Step::AnswerAndClose, Step::AnswerAndClose},
         3},
        {"closed after the first", {Step::AnswerAndClose, Step::Answer, Step::Answer}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        ASSERT_EQ(peer.startError(), "");
        const HttpClient client;
        int closed = 0;
        for (int n = 0; n < 3; ++n) {
            // The close has happened before the next request: one that crosses it on the way is
            // the race that no client can tell from a server that took the request and went.
            ASSERT_TRUE(peer.waitForCloses(closed));
            const auto got = client.send(request(peer, "GET", "/" + std::to_string(n)));
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(got->body, ScriptedPeer::answerTo(static_cast<std::size_t>(n)));
            if (c.script[static_cast<std::size_t>(n)] == Step::AnswerAndClose) ++closed;
        }
        EXPECT_EQ(peer.connections(), c.connections);
        EXPECT_EQ(peer.received().size(), 3u);
    }
}

TEST(ConnectionReuse, AConnectionWhoseAnswerWasCutOrStoodStillIsNotUsedAgain) {
    struct Case {
        Step step;
        std::string cause;  // "{at}" for the peer's host and port
    };
    const Case cases[] = {
        {Step::HalfThenStall, "nothing came from {at} for 1 second"},
        {Step::HalfThenClose, "the answer from {at} was cut short (transfer closed with 4 bytes remaining to read)"},
    };
    for (const auto& c : cases) {
        ScriptedPeer peer({Step::Answer, c.step});
        ASSERT_EQ(peer.startError(), "");
        const std::string at = "127.0.0.1:" + std::to_string(peer.port());
        SCOPED_TRACE(c.cause);
        HttpClient client;
        client.setStallLimit(std::chrono::seconds(1));
        ASSERT_TRUE(client.send(request(peer, "GET", "/first")));
        const auto failed = client.send(request(peer, "GET", "/cut"));
        ASSERT_FALSE(failed);
        const auto* transport = failed.error().as<client::http::TransportFailure>();
        ASSERT_NE(transport, nullptr);
        std::string cause = c.cause;
        cause.replace(cause.find("{at}"), 4, at);
        EXPECT_EQ(transport->cause, cause);
        // The next request gets a whole answer of its own, on a new connection.
        const auto next = client.send(request(peer, "GET", "/next"));
        ASSERT_TRUE(next) << next.error().message();
        EXPECT_EQ(next->body, ScriptedPeer::answerTo(2));
        const auto received = peer.received();
        ASSERT_EQ(received.size(), 3u);
        EXPECT_EQ(received[2].connection, 2);
        EXPECT_EQ(peer.connections(), 2);
    }
}

TEST(ConnectionReuse, ARequestGoesOutOnceEvenWhenItsKeptConnectionClosesUnderIt) {
    // The server takes the upload on the kept connection and closes it without an answer. It
    // may have acted on the upload, so the request is never sent again on a new connection: it
    // fails as on a connection of its own, and as one that reached the server.
    // Whether or not libcurl finds the server again for a second sending.
    for (const Step step : {Step::CloseUnanswered, Step::CloseUnansweredAndGo}) {
        ScriptedPeer peer({Step::Answer, step});
        ASSERT_EQ(peer.startError(), "");
        SCOPED_TRACE(step == Step::CloseUnanswered ? "still listening" : "gone");
        const HttpClient client;
        ASSERT_TRUE(client.send(request(peer, "GET", "/first")));
        const Body upload(std::string("invoice"));
        const auto failed = client.send(request(peer, "POST", "/upload", &upload));
        ASSERT_FALSE(failed);
        const auto* transport = failed.error().as<client::http::TransportFailure>();
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(transport->cause,
                  "127.0.0.1:" + std::to_string(peer.port()) + " closed the connection without an answer");
        EXPECT_TRUE(transport->requestStarted);
        const auto received = peer.received();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1].body, "invoice");
    }
}

}  // namespace
