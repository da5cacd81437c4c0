#pragma once
// A peer on 127.0.0.1 that takes connections and then sends nothing (silent), or sends an
// answer one byte at a time (trickle): the two sides of a limit on transfers that stand still.
#include <atomic>
#include <chrono>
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
    SlowPeer(const SlowPeer&) = delete;
    SlowPeer& operator=(const SlowPeer&) = delete;
    ~SlowPeer();

    int port() const { return port_; }
    // Empty when listening.
    const std::string& startError() const { return error_; }

private:
    void listen(int port);
    void serve();

    socket_io::Socket listener_;
    int port_ = 0;
    std::string error_;
    std::string body_;
    std::chrono::milliseconds gap_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testkit
