#pragma once
// The local stubs of the service that the whole-program benchmarks call.
#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>

namespace bench {

// Binds server to 127.0.0.1:port (over connections still in TIME_WAIT from an earlier run),
// prints "listening" for bench/run and serves until stopped. Returns a process exit status.
inline int serveStub(httplib::Server& server, int port) {
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 2;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 2;
}

}  // namespace bench
