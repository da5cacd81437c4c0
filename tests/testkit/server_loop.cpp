#include "testkit/server_loop.hpp"

#include <httplib.h>

namespace testkit {

ServerLoop::ServerLoop(httplib::Server& server) : server_(server) {
    // Connections made before the loop runs wait in the listen backlog.
    thread_ = std::thread([this] {
        server_.listen_after_bind();
        ended_ = true;
    });
}

ServerLoop::~ServerLoop() {
    // is_running() turns true as the loop begins and false as it ends, also when accept()
    // fails by itself; stop() takes effect only in between.
    while (!ended_) {
        if (server_.is_running()) {
            server_.stop();
            break;
        }
        std::this_thread::yield();
    }
    thread_.join();
}

}  // namespace testkit
