#pragma once
// A plain HTTP/1.1 peer on 127.0.0.1 that keeps its connections open between requests and
// does with each request what its script says: answer and keep the connection, answer and
// close it unannounced, send half of the answer's body and then stand still or close, or close
// it without an answer (and perhaps listen no more). It keeps every request as it arrived, with the number
// of the connection that brought it: what a client sends on a connection it keeps, and when it
// opens a new one.
//
//   testkit::ScriptedPeer peer({Step::Answer, Step::HalfThenStall});  // later requests: Answer
//   ... requests to http://127.0.0.1:<peer.port()>/... ...
//   peer.received()[1].connection;   // 1: the second request came on the first connection
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/socket_io.hpp"

namespace testkit {

class ScriptedPeer {
public:
    enum class Step {
        Answer,                // 200 with the body answerTo(n), the connection kept
        AnswerAndClose,        // the same, then an orderly close that no header announced
        HalfThenStall,         // the head with the body's whole length, half the body, then nothing
        HalfThenClose,         // the same, then an orderly close
        CloseUnanswered,       // the connection closed without a byte
        CloseUnansweredAndGo,  // no listening any more, then the same
    };
    struct Received {
        int connection = 0;  // 1 for the first connection accepted
        std::string head;    // start line and headers, each line ending in CR LF, then CR LF
        std::string body;
    };

    // Request n (from 0) is treated as script[n] says; requests past its end are answered.
    explicit ScriptedPeer(std::vector<Step> script);
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer();

    // The body of the answer to request n: "answer n".
    static std::string answerTo(std::size_t n);

    int port() const { return port_; }
    const std::string& startError() const { return error_; }
    int connections() const { return connections_; }
    // How many connections the peer has closed, and a wait (of up to ten seconds) until it has
    // closed n: a client's next request then meets a connection that is closed already, not
    // one that the peer is about to close.
    int closes() const { return closes_; }
    bool waitForCloses(int n) const;
    std::vector<Received> received() const;

private:
    struct Connection;
    void serve();
    // Handles the whole requests in the connection's buffer; false when it is to be closed.
    bool handle(Connection& c);

    std::unique_ptr<socket_io::Socket> listener_;
    int port_ = 0;
    std::string error_;
    std::vector<Step> script_;
    std::atomic<int> connections_{0};
    std::atomic<int> closes_{0};
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testkit
