#include "testkit/auth_proxy.hpp"

#include <poll.h>

#include <array>
#include <charconv>

#include "testkit/socket_io.hpp"
#include "util/base64.hpp"

namespace testkit {

namespace {

using namespace socket_io;

constexpr std::string_view kRefusal =
    "HTTP/1.1 407 Proxy Authentication Required\r\n"
    "Proxy-Authenticate: Basic realm=\"company\"\r\n"
    "Content-Type: text/html\r\n"
    "Content-Length: 44\r\n"
    "Connection: close\r\n\r\n"
    "<html><body>Access denied.</body></html>\r\n\r\n";

// Copies bytes both ways until either side closes.
void tunnel(int a, int b) {
    std::array<pollfd, 2> fds{{{a, POLLIN, 0}, {b, POLLIN, 0}}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), 5000) <= 0) return;
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            std::string chunk;
            if (!readMore(fds[i].fd, chunk) || !sendAll(fds[1 - i].fd, chunk)) return;
        }
    }
}

// "host:port" of a CONNECT line, as a loopback port (the tests tunnel to 127.0.0.1 only).
int connectPort(const std::string& startLine) {
    const auto colon = startLine.rfind(':');
    const auto space = startLine.find(' ', colon);
    int port = 0;
    if (colon == std::string::npos || space == std::string::npos) return 0;
    std::from_chars(startLine.data() + colon + 1, startLine.data() + space, port);
    return port;
}

}  // namespace

AuthProxy::AuthProxy(std::string user, std::string password)
    : expected_("Basic " + util::base64Encode(user + ":" + password)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    socklen_t size = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

AuthProxy::~AuthProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::vector<std::string> AuthProxy::heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

void AuthProxy::serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        Socket client(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.get() >= 0) handle(client.get());
    }
}

void AuthProxy::handle(int fd) {
    std::string buffer;
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!readMore(fd, buffer)) return;
    const Head head = parseHead(std::string_view(buffer).substr(0, end));
    {
        std::lock_guard lock(mutex_);
        heads_.push_back(buffer.substr(0, end));
    }
    const bool admitted = head.header("Proxy-Authorization") == expected_;
    if (!admitted || !head.lines[0].starts_with("CONNECT ")) {
        sendAll(fd, kRefusal);
        return;
    }
    Socket upstream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in target = loopback(connectPort(head.lines[0]));
    if (::connect(upstream.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        sendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (!sendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
    tunnel(fd, upstream.get());
}

}  // namespace testkit
