#include "testkit/slow_peer.hpp"

#include <poll.h>

namespace testkit {

namespace {

// Waits up to 50 ms for fd to become readable, so that a stop is seen soon without a race
// between a blocking accept() and the destructor.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 50) > 0;
}

}  // namespace

SlowPeer::SlowPeer(int port) : listener_(::socket(AF_INET, SOCK_STREAM, 0)) { listen(port); }

SlowPeer::SlowPeer(std::string body, std::chrono::milliseconds gap, int port)
    : listener_(::socket(AF_INET, SOCK_STREAM, 0)),
      body_(std::move(body)),
      gap_(gap) {
    listen(port);
    if (error_.empty()) thread_ = std::thread([this] { serve(); });
}

SlowPeer::SlowPeer(std::string body, SlowRead pace, int port)
    : listener_(::socket(AF_INET, SOCK_STREAM, 0)),
      body_(std::move(body)),
      read_(pace) {
    // Set before listen(), a small receive buffer holds for every connection accepted.
    const int small = 4096;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    listen(port);
    if (error_.empty()) thread_ = std::thread([this] { serve(); });
}

SlowPeer::SlowPeer(Writer answer, int port) : listener_(::socket(AF_INET, SOCK_STREAM, 0)), writer_(std::move(answer)) {
    listen(port);
    if (error_.empty()) thread_ = std::thread([this] { serve(); });
}

namespace {

// The length a request's head announces for its body; 0 when it names none.
std::size_t contentLength(const std::string& head) {
    const std::string name = "Content-Length:";
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        if (head.compare(at + 2, name.size(), name) == 0) return std::stoul(head.substr(at + 2 + name.size()));
    }
    return 0;
}

}  // namespace

// Reads the request, at the slow pace when one is set: its head and then its whole body.
void SlowPeer::readRequest(int fd) {
    std::string request;
    std::size_t takenThisTick = 0;
    while (!stop_) {
        const std::size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && request.size() >= end + 4 + contentLength(request.substr(0, end + 2))) return;
        if (read_.chunk != 0 && takenThisTick >= read_.chunk) {
            std::this_thread::sleep_for(read_.gap);
            takenThisTick = 0;
        }
        if (!readable(fd)) continue;
        const std::size_t before = request.size();
        if (!socket_io::readMore(fd, request)) return;
        takenThisTick += request.size() - before;
    }
}

void SlowPeer::listen(int port) {
    const int yes = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr = socket_io::loopback(port);
    socklen_t size = sizeof addr;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_.get(), 16) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        error_ = "cannot listen on port " + std::to_string(port);
        return;
    }
    port_ = ntohs(addr.sin_port);
}

SlowPeer::~SlowPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void SlowPeer::serve() {
    while (!stop_) {
        if (!readable(listener_.get())) continue;
        socket_io::Socket connection(::accept(listener_.get(), nullptr, nullptr));
        if (connection.get() < 0) continue;
        readRequest(connection.get());
        if (writer_) {
            writer_(connection.get());
            continue;
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n";
        if (!socket_io::sendAll(connection.get(), head)) continue;
        if (gap_.count() == 0) {
            socket_io::sendAll(connection.get(), body_);
            continue;
        }
        for (char byte : body_) {
            std::this_thread::sleep_for(gap_);
            if (stop_ || !socket_io::sendAll(connection.get(), std::string_view(&byte, 1))) break;
        }
    }
}

}  // namespace testkit
