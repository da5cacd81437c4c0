#pragma once
// Small pieces of socket work shared by the test proxies: an owned descriptor, loopback
// addresses, whole sends and reads, and the head of an HTTP message.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testkit::socket_io {

// Owns one socket descriptor.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

    // Close with RST instead of FIN.
    void reset() {
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

inline sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

inline bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads more bytes into buffer; false at the end of the stream or on an error.
inline bool readMore(int fd, std::string& buffer) {
    char chunk[64 * 1024];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

inline std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct Head {
    std::vector<std::string> lines;  // without their CR LF; lines[0] is the start line
    std::optional<std::string> header(std::string_view name) const {
        const std::string wanted = lower(name) + ":";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lower(lines[i]).rfind(wanted, 0) == 0) {
                std::string value = lines[i].substr(wanted.size());
                value.erase(0, value.find_first_not_of(" \t"));
                return value;
            }
        }
        return std::nullopt;
    }
    // The head with Connection and the given headers dropped and "Connection: close" added.
    std::string rewritten(std::initializer_list<std::string_view> drop) const {
        std::string out = lines[0] + "\r\n";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string l = lower(lines[i]);
            bool skip = l.rfind("connection:", 0) == 0;
            for (auto d : drop) skip = skip || l.rfind(lower(d) + ":", 0) == 0;
            if (!skip) out += lines[i] + "\r\n";
        }
        return out + "Connection: close\r\n\r\n";
    }
};

inline Head parseHead(std::string_view text) {
    Head head;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("\r\n", at);
        head.lines.emplace_back(text.substr(at, end - at));
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    return head;
}

}  // namespace testkit::socket_io
