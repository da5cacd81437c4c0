#pragma once
// A port on 127.0.0.1 that refuses connections for as long as the object lives: a socket
// holds it bound without listening, so a connection gets a reset and no other socket (in
// this process or another, SO_REUSEADDR or not) can bind the port in the meantime.
//
//   const testkit::ClosedPort closed;
//   ... connect to 127.0.0.1:<closed.port()> and expect "connection refused" ...
#include "testkit/socket_io.hpp"

namespace testkit {

class ClosedPort {
public:
    ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // No SO_REUSEADDR here: with it on both sides Linux would let a second socket bind.
        sockaddr_in addr = socket_io::loopback(0);
        socklen_t size = sizeof addr;
        if (socket_.get() >= 0 && ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            port_ = ntohs(addr.sin_port);
    }

    int port() const { return port_; }  // 0 when no port could be bound

private:
    socket_io::Socket socket_;
    int port_ = 0;
};

}  // namespace testkit
