#pragma once
// The HTTP transport: one libcurl easy handle for all the requests of a client and its copies,
// so that they go over one kept connection (one TLS handshake) for as long as the server keeps
// it open, pauses between requests included. A connection the server closed is opened again
// for the next request; a request goes out once, never again on a new connection when its
// kept one closed under it. A client and its copies send one request at a time, from one
// thread. The default client takes its proxy from the usual environment variables; a client
// made with a proxy URL sends everything through that proxy and ignores the environment.
// There is no overall time limit, only a connect timeout and a stall limit (no byte moving
// either way for a while); redirects are not followed (a 3xx is an answer like any other).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/http/body.hpp"
#include "client/http/proxy_route.hpp"
#include "util/error.hpp"
#include "util/temp_file.hpp"

namespace client::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string url;
    Headers headers;             // sent exactly as given, no others added
    const Body* body = nullptr;  // borrowed; none for a request without body
    // Borrowed: where the body of a successful answer (status below 300) goes as it arrives,
    // for a document; any other answer's body stays in memory.
    util::TempFile* document = nullptr;
};

// The largest answer body held in memory: far more than any record of the service (a page of
// metadata is some megabytes); a larger one is refused rather than read.
inline constexpr std::size_t kMaxAnswerInMemory = std::size_t{64} << 20;

// The payload of a transfer ended on this side because the answer could not be kept: too
// large for memory, a document that could not be written (a full disk), memory run out.
struct AnswerNotKept {
    enum class Why { tooLarge, notWritten, outOfMemory };
    Why why;
    std::string cause;
};

// Bytes of room that an answer body announced by its length keeps past its end.
inline constexpr std::size_t kBodySpare = 64;

struct Response {
    int status = 0;
    std::string statusLine;  // code and reason phrase, e.g. "404 Not Found"
    std::string proto;       // e.g. "HTTP/1.1"
    Headers headers;         // of the final answer, in arrival order
    std::string body;        // empty when the body went to the request's document
    std::uint64_t documentSize = 0;  // bytes written to the request's document
    std::optional<ProxyRoute> proxy;  // for a 407 answer: the proxy that gave it

    // The first value of header name (case-insensitive), or empty text.
    std::string header(std::string_view name) const;
};

// How long a transfer may go without a byte moving in either direction: long enough for the
// service to render a large PDF, short enough that a dead peer does not keep a scheduled run
// alive for days. A slow transfer that still moves is never cut.
inline constexpr std::chrono::seconds kDefaultStallLimit{300};

class HttpClient {
public:
    HttpClient();
    // Every request through proxyUrl (its user name and password authenticate at the proxy).
    static HttpClient withProxy(std::string proxyUrl);

    util::Result<Response> send(const Request& request) const;

    const std::optional<std::string>& proxy() const { return proxy_; }
    std::chrono::seconds stallLimit() const { return stallLimit_; }
    void setStallLimit(std::chrono::seconds limit) { stallLimit_ = limit; }

private:
    struct Connection;  // the handle and its kept connection

    std::optional<std::string> proxy_;
    std::chrono::seconds stallLimit_ = kDefaultStallLimit;
    std::shared_ptr<Connection> connection_;  // shared by the copies of this client
};

// The standard reason phrase of a status code, or empty text.
std::string_view reasonPhrase(int status);

}  // namespace client::http
