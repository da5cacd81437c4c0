/*
 * Runs a small HTTP server on one thread: the constructor listens on a free loopback port and
 * starts serve(), which polls the listener and the open connections, while handle() cuts whole
 * requests from a connection's buffer and acts out the script. Requests are numbered across all
 * connections, so the script follows their order of handling, not the connection. Tests read the
 * request log under the mutex and the counters as atomics; once the thread runs, only it touches
 * the listener.
 */
#include "testkit/scripted_peer.hpp"

#include <poll.h>

#include <chrono>
#include <thread>

namespace testkit {

struct ScriptedPeer::Connection {
    Connection(int fd, int n) : socket(fd), number(n) {}
    socket_io::Socket socket;
    int number;
    std::string buffer;
    bool mute = false;  // stands still: reads what comes and answers nothing
};

ScriptedPeer::ScriptedPeer(std::vector<Step> script)
    : listener_(std::make_unique<socket_io::Socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))),
      script_(std::move(script)) {
    // Port 0 lets the system choose; getsockname then reads the chosen port back into addr.
    sockaddr_in addr = socket_io::loopback(0);
    socklen_t size = sizeof addr;
    if (::bind(listener_->get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_->get(), 16) != 0 ||
        ::getsockname(listener_->get(), reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        // No thread is started on this path, so port_ stays 0 and the destructor finds nothing to
        // join.
        error_ = "cannot listen on 127.0.0.1";
        return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string ScriptedPeer::answerTo(std::size_t n) { return "answer " + std::to_string(n); }

std::vector<ScriptedPeer::Received> ScriptedPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

bool ScriptedPeer::waitForCloses(int n) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (closes_ < n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ScriptedPeer::serve() {
    std::vector<std::unique_ptr<Connection>> open;
    while (!stop_) {
        std::vector<pollfd> fds;
        // Connections go in first, in the order of open, so that fds[i] belongs to open[i] below;
        // the listener, if there still is one, comes last.
        for (const auto& c : open) fds.push_back({c->socket.get(), POLLIN, 0});
        if (listener_) fds.push_back({listener_->get(), POLLIN, 0});
        // A short wait, so that a stop is seen soon.
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        std::vector<std::unique_ptr<Connection>> kept;
        for (std::size_t i = 0; i < open.size(); ++i) {
            const bool ready = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            // An idle connection is kept untouched; one with news is dropped as soon as readMore
            // or handle returns false.
            if (!ready || (socket_io::readMore(open[i]->socket.get(), open[i]->buffer) && handle(*open[i]))) {
                kept.push_back(std::move(open[i]));
            } else {
                open[i].reset();  // closed here and now, so that closes() counts it
                ++closes_;
            }
        }
        // The listener polled last, unless a request closed it meanwhile.
        if (listener_ && fds.size() > open.size() && (fds.back().revents & POLLIN) != 0) {
            const int fd = ::accept4(listener_->get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) kept.push_back(std::make_unique<Connection>(fd, ++connections_));
        }
        open = std::move(kept);
    }
}

bool ScriptedPeer::handle(Connection& c) {
    while (!c.mute) {
        const auto end = c.buffer.find("\r\n\r\n");
        // An incomplete head, or below an incomplete body, stays in the buffer until a later read
        // brings the rest.
        if (end == std::string::npos) return true;
        const std::string head = c.buffer.substr(0, end + 4);
        const auto length = socket_io::parseHead(head.substr(0, end)).header("Content-Length");
        const std::size_t size = length ? std::stoul(*length) : 0;
        if (c.buffer.size() < head.size() + size) return true;
        std::size_t n = 0;
        {
            std::lock_guard lock(mutex_);
            // The number is taken under the same lock as the append, so n is also the request's
            // index in received().
            n = received_.size();
            received_.push_back({c.number, head, c.buffer.substr(head.size(), size)});
        }
        // Only this request is removed; a further one already in the buffer is handled by the next
        // round of the loop.
        c.buffer.erase(0, head.size() + size);

        const Step step = n < script_.size() ? script_[n] : Step::Answer;
        // Going, the peer stops listening before the close, so that a new connection finds nobody.
        if (step == Step::CloseUnansweredAndGo) listener_.reset();
        if (step == Step::CloseUnanswered || step == Step::CloseUnansweredAndGo) return false;
        const std::string body = answerTo(n);
        const bool half = step == Step::HalfThenStall || step == Step::HalfThenClose;
        // Content-Length gives the whole body even when half is sent: for "answer 0" it says 8 but
        // only "answ" follows, leaving the client short of 4 bytes.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + (half ? body.substr(0, body.size() / 2) : body);
        if (!socket_io::sendAll(c.socket.get(), answer)) return false;
        if (step == Step::AnswerAndClose || step == Step::HalfThenClose) return false;
        // A mute connection stays open and is still read, but its later requests are neither
        // recorded nor numbered.
        c.mute = step == Step::HalfThenStall;
    }
    return true;
}

}  // namespace testkit
