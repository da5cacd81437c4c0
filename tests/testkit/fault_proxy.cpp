/*
 * Stands between a client and an upstream service and spoils chosen exchanges at the socket level.
 * One thread runs serve(), which accepts a connection and lets handle() read one request, record
 * it, decide under mutex_ whether the armed fault covers it, and then forward, cut, delay or
 * replace the answer. arm() is called from the test's thread, so the fault, the counter, the
 * records and the listening descriptor are shared under mutex_. A refusal works by closing the
 * listener, which arm() opens again for a later fault.
 */
#include "testkit/fault_proxy.hpp"

#include "testkit/socket_io.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace testkit {
namespace {

using namespace socket_io;

// A whole request or answer as it came: head, raw body bytes (chunked framing kept).
struct Message {
    Head head;
    std::string body;
};

// Reads one request from a client; answers "100 Continue" itself when asked to.
std::optional<Message> readRequest(int fd) {
    std::string buffer;
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(fd, buffer)) return std::nullopt;
    }
    Message m{parseHead(std::string_view(buffer).substr(0, end)), buffer.substr(end + 4)};
    // A client that sent Expect may hold its body back, so without this the reads below could wait
    // for bytes that do not come.
    if (auto expect = m.head.header("Expect"); expect && lower(*expect) == "100-continue") {
        if (!sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
    }
    if (auto te = m.head.header("Transfer-Encoding"); te && lower(*te).find("chunked") != std::string::npos) {
        // Complete once the zero-size chunk and the empty trailer line have arrived.
        std::size_t at = 0;
        // at is the offset of the next size line. For 5\r\nhello\r\n0\r\n\r\n, eol is 1 and next
        // is 1 + 2 + 5 + 2 = 10, where the zero chunk starts.
        for (;;) {
            const auto eol = m.body.find("\r\n", at);
            if (eol == std::string::npos) {
                if (!readMore(fd, m.body)) return std::nullopt;
                continue;
            }
            std::size_t size = 0;
            const char* digits = m.body.data() + at;
            if (std::from_chars(digits, m.body.data() + eol, size, 16).ec != std::errc{}) return std::nullopt;
            // The search below begins at eol, not after it, so that without trailers the size
            // line's own break counts as the first half of the empty line.
            if (size == 0) {
                // The last chunk; the message ends with the empty line after the trailers.
                while (m.body.find("\r\n\r\n", eol) == std::string::npos) {
                    if (!readMore(fd, m.body)) return std::nullopt;
                }
                return m;
            }
            const std::size_t next = eol + 2 + size + 2;
            while (m.body.size() < next) {
                if (!readMore(fd, m.body)) return std::nullopt;
            }
            at = next;
        }
    }
    const std::string lengthText = m.head.header("Content-Length").value_or("0");
    std::size_t length = 0;
    if (std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length).ec != std::errc{})
        return std::nullopt;
    while (m.body.size() < length) {
        if (!readMore(fd, m.body)) return std::nullopt;
    }
    return m;
}

// Sends the request to the upstream on a new connection and reads the answer to its end.
std::optional<Message> forward(int upstreamPort, const Message& request) {
    Socket up(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in addr = loopback(upstreamPort);
    if (up.get() < 0 || ::connect(up.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return std::nullopt;
    // The proxy has already answered Expect itself, and head and body go out in one piece, so no
    // interim answer may be asked of the upstream.
    if (!sendAll(up.get(), request.head.rewritten({"Expect"}) + request.body)) return std::nullopt;
    std::string answer;
    // No length is looked at: the answer ends when nothing more can be read, so the upstream has
    // to close the connection.
    while (readMore(up.get(), answer)) {}
    const auto end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    return Message{parseHead(std::string_view(answer).substr(0, end)), answer.substr(end + 4)};
}

std::string scripted(const Reply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Fault\r\n";
    if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    return head + reply.body;
}

}  // namespace

FaultProxy::FaultProxy(int port, int upstreamPort) : port_(port), upstreamPort_(upstreamPort) {
    if (!openListener()) {
        ADD_FAILURE() << "fault proxy: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno);
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

FaultProxy::~FaultProxy() {
    // serve() looks at stop_ between connections, so join() waits for a request in progress. The
    // listener is closed after that, when no thread polls it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    closeListener();
}

bool FaultProxy::listening() const {
    std::lock_guard lock(mutex_);
    return listenFd_ >= 0;
}

bool FaultProxy::openListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in addr = loopback(port_);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    return true;
}

void FaultProxy::closeListener() {
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void FaultProxy::arm(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
    count_ = 0;
    targets_.clear();
    bodies_.clear();
    // Only this thread and serve() touch the descriptor; serve() does not wait on a closed one.
    const bool refuseNow = fault_.kind == FaultKind::Refuse && fault_.atRequest == 0;
    if (refuseNow) {
        // With atRequest 0 there is no earlier request on which handle() could close the listener,
        // so serve() is asked to do it between polls.
        pendingClose_ = true;
    } else if (listenFd_ < 0 && !openListener()) {
        ADD_FAILURE() << "fault proxy: cannot listen again on 127.0.0.1:" << port_;
    }
    if (refuseNow) {
        // Wait until serve() has let go of the listener.
        while (listenFd_ >= 0) {
            // serve() needs the mutex to close the listener, so it is released while waiting and
            // taken again before the lock guard is destroyed. Once the loop ends, the next connect
            // is refused.
            mutex_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            mutex_.lock();
        }
    }
}

std::vector<std::string> FaultProxy::targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

std::vector<std::string> FaultProxy::bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

void FaultProxy::serve() {
    while (!stop_) {
        int fd;
        {
            std::lock_guard lock(mutex_);
            if (pendingClose_) {
                closeListener();
                pendingClose_ = false;
            }
            fd = listenFd_;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        // The 20 ms limit bounds how long stop_ or pendingClose_ goes unnoticed while no client
        // connects.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Runs on this thread, so a stall holds up later connections, which wait in the backlog.
        if (client >= 0) handle(client);
    }
}

void FaultProxy::handle(int fd) {
    Socket client(fd);
    auto request = readRequest(client.get());
    if (!request) return;
    Fault fault;
    bool hit = false;
    {
        std::lock_guard lock(mutex_);
        const std::string& start = request->head.lines[0];
        // Cuts off the HTTP version: POST /a HTTP/1.1 is kept as POST /a.
        targets_.push_back(start.substr(0, start.rfind(' ')));
        bodies_.push_back(request->body);
        // index is this request's number and count_ becomes the next one's. With atRequest 1 and
        // times 2, indexes 1 and 2 are hit; a Refuse at 2 closes the listener while index 1 is
        // handled.
        const int index = count_++;
        hit = index >= fault_.atRequest && index < fault_.atRequest + fault_.times;
        fault = fault_;
        // Stop listening before this answer goes out, so that the next connect is refused.
        if (fault.kind == FaultKind::Refuse && fault.atRequest == count_) closeListener();
    }
    const FaultKind kind = hit ? fault.kind : FaultKind::None;
    const bool answerOnly =
        kind == FaultKind::ResetBeforeReply || kind == FaultKind::Stall || kind == FaultKind::Respond;
    // Truncate and ResetMidBody ignore upstreamFirst, since they need the upstream's answer and
    // forward the request below anyway.
    if (answerOnly && fault.upstreamFirst) (void)forward(upstreamPort_, *request);
    switch (kind) {
        case FaultKind::ResetBeforeReply: client.reset(); return;
        case FaultKind::Stall: std::this_thread::sleep_for(fault.stall); return;
        case FaultKind::Respond: sendAll(client.get(), scripted(fault.reply)); return;
        default: break;
    }
    auto answer = forward(upstreamPort_, *request);
    if (!answer) {
        sendAll(client.get(), scripted(Reply(502, "fault proxy: upstream unreachable", "text/plain")));
        return;
    }
    const std::string head = answer->head.rewritten({});
    if (kind == FaultKind::Truncate || kind == FaultKind::ResetMidBody) {
        // The half rounds down: of 101 body bytes 50 go out. With an empty body nothing is cut, so
        // Truncate then looks like an ordinary answer.
        sendAll(client.get(), head + answer->body.substr(0, answer->body.size() / 2));
        if (kind == FaultKind::ResetMidBody) {
            // Let the first half reach the client before the reset.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            client.reset();
        }
        return;
    }
    sendAll(client.get(), head + answer->body);
}

}  // namespace testkit
