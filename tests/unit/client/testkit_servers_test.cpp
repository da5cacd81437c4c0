// The in-process servers of the tests must always stop, however early they are stopped, and
// a closed port must stay refused for as long as a test holds it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "testkit/closed_port.hpp"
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

// Starts and at once stops a loop on the server, on a thread of its own: true when that
// ended. The wait only turns a hang into a failure; nothing here measures speed.
bool startAndStop(httplib::Server& server) {
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([&server, done] {
        { testkit::ServerLoop loop(server); }
        done->set_value();
    }).detach();
    const bool stopped = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!stopped) server.stop();  // the loop runs by now; let the stray thread end
    return stopped;
}

// A stop that comes before the loop has begun, or after it has ended by itself, must not
// leave the destructor waiting. Many rounds, since which comes first is up to the scheduler.
TEST(ServerLoop, StopsAtOnceAfterItsStartAndAfterItsOwnEnd) {
    const struct {
        const char* name;
        bool bound;  // an unbound server's loop ends as soon as it begins
    } cases[] = {{"bound server", true}, {"server without a port", false}};
    for (const auto& c : cases) {
        for (int round = 0; round < 200; ++round) {
            httplib::Server server;
            const int port = c.bound ? server.bind_to_any_port("127.0.0.1") : 0;
            ASSERT_EQ(c.bound, port > 0) << c.name;
            ASSERT_TRUE(startAndStop(server)) << c.name << ", round " << round;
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

}  // namespace
