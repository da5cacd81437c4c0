// The in-process servers of the tests must always stop, however early they are stopped, a
// closed port must stay refused for as long as a test holds it, and the fake service counts the
// connections that it accepted and keeps them as set up.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "client/http/http_client.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/server_loop.hpp"
#include "testkit/socket_io.hpp"

namespace {

using testkit::socket_io::loopback;
using testkit::socket_io::Socket;

// errno of a connect to 127.0.0.1:port, 0 when it succeeded.
int connectError(int port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = loopback(port);
    return ::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

// errno of a bind to 127.0.0.1:port, 0 when it succeeded.
int bindError(int port, bool reuseAddress) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    if (reuseAddress) ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in addr = loopback(port);
    return ::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

// A task queue that runs each connection at once and tells when the loop that owns it ends.
class EndingQueue : public httplib::TaskQueue {
public:
    explicit EndingQueue(std::shared_ptr<std::promise<void>> ended) : ended_(std::move(ended)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { ended_->set_value(); }

private:
    std::shared_ptr<std::promise<void>> ended_;
};

// Starts a loop on the server and stops it, on a thread of its own: at once, or once the
// loop has ended by itself when loopEnd is given. True when that was over within a minute;
// the wait only turns a hang into a failure, nothing here measures speed.
bool startAndStop(const std::shared_ptr<httplib::Server>& server, std::shared_future<void> loopEnd) {
    auto done = std::make_shared<std::promise<void>>();
    auto over = done->get_future();
    std::thread([server, loopEnd, done] {
        {
            testkit::ServerLoop loop(*server);
            if (loopEnd.valid()) {
                loopEnd.wait();
                while (server->is_running()) std::this_thread::yield();
            }
        }
        done->set_value();
    }).detach();
    const bool stopped = over.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!stopped) server->stop();  // lets a loop that still runs end
    return stopped;
}

// A stop that comes before the loop has begun, or after the loop has ended by itself (here:
// a server without a port), must not leave the destructor waiting. Many rounds, since the
// scheduler decides whether the loop begins before the stop.
TEST(ServerLoop, StopsAtOnceBeforeItsStartAndAfterItsOwnEnd) {
    const struct {
        const char* name;
        bool bound;
    } cases[] = {{"bound server, stopped at once", true}, {"server without a port, stopped after its end", false}};
    for (const auto& c : cases) {
        for (int round = 0; round < 200; ++round) {
            auto server = std::make_shared<httplib::Server>();
            std::shared_future<void> loopEnd;
            if (!c.bound) {
                auto ended = std::make_shared<std::promise<void>>();
                loopEnd = ended->get_future().share();
                server->new_task_queue = [ended] { return new EndingQueue(ended); };
            }
            const int port = c.bound ? server->bind_to_any_port("127.0.0.1") : 0;
            ASSERT_EQ(c.bound, port > 0) << c.name;
            ASSERT_TRUE(startAndStop(server, loopEnd)) << c.name << ", round " << round;
            if (c.bound) {
                ASSERT_EQ(connectError(port), ECONNREFUSED) << c.name << ", round " << round;
            }
        }
    }
}

// Held, the port refuses every connection and no other socket can take it, not even one
// with SO_REUSEADDR as the fake servers set it.
TEST(ClosedPort, RefusesAndCannotBeTakenWhileHeld) {
    const testkit::ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    EXPECT_EQ(connectError(closed.port()), ECONNREFUSED) << std::strerror(connectError(closed.port()));
    EXPECT_EQ(bindError(closed.port(), false), EADDRINUSE) << std::strerror(bindError(closed.port(), false));
    EXPECT_EQ(bindError(closed.port(), true), EADDRINUSE) << std::strerror(bindError(closed.port(), true));
}

TEST(FakeServerConnections, AreCountedAndKeptForAsManyRequestsAsSetUp) {
    struct Case {
        std::size_t requestsPerConnection;
        int connections;  // for five requests of one client
    };
    for (const auto& c : {Case{5, 1}, Case{2, 3}, Case{1, 5}}) {
        SCOPED_TRACE(c.requestsPerConnection);
        testkit::ServerSetup setup;
        setup.requestsPerConnection = c.requestsPerConnection;
        testkit::FakeServer server(setup);
        const client::http::HttpClient http;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(http.send({"GET", server.origin() + "/x", {}, nullptr}));
        EXPECT_EQ(server.connections(), c.connections);
        EXPECT_EQ(server.handshakes(), 0);
        EXPECT_EQ(server.requests().size(), 5u);
    }
}

}  // namespace
