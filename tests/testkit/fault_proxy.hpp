#pragma once
// A fault-injecting HTTP proxy on 127.0.0.1 for end-to-end tests. It forwards every request
// to an upstream service (the sandbox) on one fresh connection each, and answers the client
// with the upstream's answer, except for the one request that the armed fault hits (counted
// from 0 since arm()), or the run of requests from it that `times` gives. Faults work on the socket itself: a refused connection, a reset before
// any answer or in the middle of the body, a stall followed by a silent close, a body cut
// short, or a scripted answer in place of the service's (before or after the service took the
// request).
//
//   testkit::FaultProxy proxy(programPort, sandbox.port());
//   proxy.arm({testkit::FaultKind::Truncate, 1});     // the second request gets half a body
//   ... run the program against http://127.0.0.1:<programPort> ...
//   proxy.targets();                                   // "POST /api/...", one per request
//   proxy.bodies();                                    // the bytes of each request's body
//
// Every answer carries "Connection: close", so the client opens a new connection for each
// request and a refusal can hit any request. The proxy is served by one thread; requests
// are handled one after another, as the program sends them.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/fake_server.hpp"

namespace testkit {

enum class FaultKind {
    None,
    Refuse,            // nothing listens any more from this request on
    ResetBeforeReply,  // the request is read, then the connection is reset
    ResetMidBody,      // head and half the upstream body, then a reset
    Stall,             // the request is read, nothing is sent for `stall`, then an orderly close
    Truncate,          // head (with the full Content-Length) and half the body, then an orderly close
    Respond,           // `reply` instead of the service's answer; upstream never sees the request
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int atRequest = 0;
    Reply reply{};
    std::chrono::milliseconds stall{300};
    // For ResetBeforeReply, Stall and Respond: the upstream gets the request first and its
    // answer is dropped, as when a gateway passed the request on and the answer went astray.
    bool upstreamFirst = false;
    // How many requests in a row, from atRequest on, the fault hits (a try and its retries).
    int times = 1;
};

class FaultProxy {
public:
    // Listens on 127.0.0.1:port and forwards to 127.0.0.1:upstreamPort. A port that cannot
    // be bound fails the test; listening() then says false.
    FaultProxy(int port, int upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    bool listening() const;
    // Sets the fault for the coming requests, counts requests from 0 again, forgets the
    // targets seen, and listens again if a refusal had stopped it.
    void arm(Fault fault);
    // "METHOD target" of every request read since arm(), in order.
    std::vector<std::string> targets() const;
    // The body of every request read since arm(), as it came (chunked framing kept), in order.
    std::vector<std::string> bodies() const;

private:
    void serve();
    void handle(int fd);
    bool openListener();
    void closeListener();

    int port_;
    int upstreamPort_;
    mutable std::mutex mutex_;
    int listenFd_ = -1;
    bool pendingClose_ = false;  // serve() closes the listener (a refusal from the first request)
    Fault fault_{};
    int count_ = 0;
    std::vector<std::string> targets_;
    std::vector<std::string> bodies_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testkit
