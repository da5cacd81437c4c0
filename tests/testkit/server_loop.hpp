#pragma once
// Runs the accept loop of an httplib server, already bound to its port, on a thread of its
// own, and ends it for sure. httplib's stop() does nothing before the loop has begun, so a
// stop that comes too early would leave the thread blocked in accept() and the join waiting
// for ever; the destructor therefore stops the loop only once it runs, and does not wait for
// a loop that has already ended by itself.
#include <atomic>
#include <thread>

namespace httplib {
class Server;
}

namespace testkit {

class ServerLoop {
public:
    explicit ServerLoop(httplib::Server& server);
    ~ServerLoop();  // stops the loop and joins its thread
    ServerLoop(const ServerLoop&) = delete;
    ServerLoop& operator=(const ServerLoop&) = delete;

private:
    httplib::Server& server_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace testkit
