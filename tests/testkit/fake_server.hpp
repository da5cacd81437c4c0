#pragma once
// An in-process HTTP server on 127.0.0.1 for tests. It records every request as it arrived
// (method, raw request target with its escaping, headers, body bytes, multipart parts) and
// answers with scripted replies.
//
//   testkit::FakeServer server;                       // ephemeral port (or FakeServer(port))
//   server.enqueue({200, R"({"result":true})"});   // status, body, content type
//   ... call http://127.0.0.1:<server.port()>/... (server.origin() gives that prefix)
//   auto reqs = server.requests();                    // what arrived, in order
//   EXPECT_EQ(reqs[0].target, "/api/box/upload/invoice");
//
// Replies are taken from the queue in order; when the queue is empty the default reply
// (setDefault; initially 200 with an empty JSON object) is sent. setHandler replaces the
// queue by a function that sees each recorded request. The server is stopped by the
// destructor.
//
// A ServerSetup serves HTTPS instead (with a certificate and key of the test's own) and sets how
// long the server keeps a connection; connections() and handshakes() count the connections it
// accepted and the TLS handshakes completed on them.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testkit {

class ServerLoop;

struct RecordedPart {
    std::string headers;                  // the part's header block as sent, lines joined by "\r\n"
    std::string name;                     // name="..." of Content-Disposition, unescaped as written
    std::optional<std::string> filename;  // filename="..." as written (escapes kept)
    std::string contentType;              // the part's Content-Type, empty when none
    std::string body;                     // the part's bytes
};

struct RecordedRequest {
    std::string method;
    std::string target;  // the request target exactly as sent: path and query, or an absolute URL
    std::vector<std::pair<std::string, std::string>> headers;  // sorted by name (case-insensitive)
    std::string body;                                          // bytes as sent
    std::vector<RecordedPart> parts;                           // multipart/form-data parts, if any

    // The first header of that name (case-insensitive), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
    bool hasHeader(const std::string& name) const { return header(name).has_value(); }
};

struct Reply {
    Reply(int status_ = 200, std::string body_ = {}, std::string contentType_ = "application/json")
        : status(status_),
          body(std::move(body_)),
          contentType(std::move(contentType_)) {}

    int status;
    std::string body;
    std::string contentType;  // when empty, httplib's own default (text/plain) goes out for a non-empty body
    std::vector<std::pair<std::string, std::string>> headers;  // further headers
};

// Splits a multipart/form-data body by the boundary of its Content-Type header value.
std::vector<RecordedPart> parseMultipart(const std::string& contentType, const std::string& body);

// How a FakeServer listens and keeps its connections.
struct ServerSetup {
    int port = 0;  // 0: one the system picks
    // PEM files of the certificate and its key: HTTPS with them. Empty: plain HTTP.
    std::string certificate, key;
    // Requests answered on one connection before the server closes it; 1 refuses keep-alive
    // ("Connection: close" on every answer).
    std::size_t requestsPerConnection = 5;
    // How long a kept connection may stand idle before the server closes it, unannounced.
    std::chrono::seconds idleConnection{5};
};

class FakeServer {
public:
    FakeServer();                                   // listens on an ephemeral port
    explicit FakeServer(int port);                  // listens on a fixed port (end-to-end tests); a port that
                                                    // cannot be bound fails the test and port() is then -1
    explicit FakeServer(const ServerSetup& setup);  // as above; a certificate it cannot take fails too
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    std::string origin() const;  // "http://127.0.0.1:<port>"

    void enqueue(Reply reply);
    void setDefault(Reply reply);
    void setHandler(std::function<Reply(const RecordedRequest&)> handler);

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // Connections accepted so far, and the TLS handshakes completed on them (0 for plain HTTP).
    int connections() const { return connections_; }
    int handshakes() const;

private:
    void start(const ServerSetup& setup);
    Reply answer(const RecordedRequest& request);

    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<ServerLoop> loop_;  // declared after server_: stops first
    int port_ = 0;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::vector<Reply> queue_;
    std::size_t next_ = 0;
    Reply default_{200, "{}"};
    std::function<Reply(const RecordedRequest&)> handler_;
};

}  // namespace testkit
