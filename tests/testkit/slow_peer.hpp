#pragma once
// A peer on 127.0.0.1 that takes connections and then sends nothing (silent), sends an
// answer one byte at a time (trickle), or takes a request's body a little at a time (a slow
// reader, as a poor line takes an upload): the sides of a limit on transfers that stand still.
// It also answers as a test writes the answer itself, bytes on the connection, for answers that
// no server library sends (a body without end, a header line of megabytes).
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "testkit/socket_io.hpp"

namespace testkit {

class SlowPeer {
public:
    // Silent, on port (0: one the system picks): connections wait in the backlog, their
    // requests unread and unanswered.
    explicit SlowPeer(int port = 0);
    // Answers every request with 200 and body, one byte every gap.
    SlowPeer(std::string body, std::chrono::milliseconds gap, int port = 0);
    // Reads each request at chunk bytes every gap (with a small receive buffer, so that the
    // system does not take the body for it), then answers with 200 and body at once.
    struct SlowRead {
        std::size_t chunk;
        std::chrono::milliseconds gap;
    };
    SlowPeer(std::string body, SlowRead pace, int port = 0);
    // Reads each request whole, then lets answer write to the connection (head and body as it
    // likes; a failed send means the client has gone), then closes it.
    using Writer = std::function<void(int fd)>;
    SlowPeer(Writer answer, int port);
    SlowPeer(const SlowPeer&) = delete;
    SlowPeer& operator=(const SlowPeer&) = delete;
    ~SlowPeer();

    int port() const { return port_; }
    // Empty when listening.
    const std::string& startError() const { return error_; }

private:
    void listen(int port);
    void serve();
    void readRequest(int fd);

    socket_io::Socket listener_;
    int port_ = 0;
    std::string error_;
    std::string body_;
    std::chrono::milliseconds gap_{0};
    SlowRead read_{0, std::chrono::milliseconds(0)};
    Writer writer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testkit
