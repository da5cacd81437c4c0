#include "testkit/fake_server.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "testkit/server_loop.hpp"

namespace testkit {
namespace {

// Put before a multipart Content-Type on arrival and cut off by its length when recording:
// "multipart/form-data; boundary=b" travels through httplib as "x-masked-multipart/form-data;
// boundary=b".
constexpr const char* kMask = "x-masked-";

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The value of attr="..." in a header value, taken up to the next unescaped quote.
std::optional<std::string> quotedAttribute(const std::string& value, const std::string& attr) {
    // The leading "; " keeps name from matching inside filename: in form-data; filename="a.pdf";
    // name="f" a bare name=" would be found within filename=" first.
    const std::string needle = "; " + attr + "=\"";
    auto at = value.find(needle);
    if (at == std::string::npos) return std::nullopt;
    std::string out;
    for (auto i = at + needle.size(); i < value.size(); ++i) {
        // An escaped pair is copied whole, so the quote in a\"b does not end the value and the
        // backslash stays in the result.
        if (value[i] == '\\' && i + 1 < value.size()) {
            out.push_back(value[i]);
            out.push_back(value[++i]);
            continue;
        }
        if (value[i] == '"') return out;
        out.push_back(value[i]);
    }
    return std::nullopt;
}

RecordedPart parsePart(const std::string& raw) {
    RecordedPart part;
    const auto end = raw.find("\r\n\r\n");
    part.headers = raw.substr(0, end == std::string::npos ? raw.size() : end);
    part.body = end == std::string::npos ? std::string() : raw.substr(end + 4);
    std::size_t pos = 0;
    // When no line break is left, eol is the header size, so pos ends up two past it and the loop
    // stops; an empty block makes one pass that finds no colon.
    while (pos <= part.headers.size()) {
        auto eol = part.headers.find("\r\n", pos);
        if (eol == std::string::npos) eol = part.headers.size();
        const auto line = part.headers.substr(pos, eol - pos);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            const auto name = line.substr(0, colon);
            auto value = line.substr(colon + 1);
            if (!value.empty() && value.front() == ' ') value.erase(0, 1);
            if (equalNoCase(name, "Content-Type")) part.contentType = value;
            if (equalNoCase(name, "Content-Disposition")) {
                // A missing name becomes empty, but a missing filename stays nullopt, so a plain
                // field can be told from a file sent with filename="".
                part.name = quotedAttribute(value, "name").value_or("");
                part.filename = quotedAttribute(value, "filename");
            }
        }
        pos = eol + 2;
    }
    return part;
}

// httplib's own queue of accepted connections, counting what it is handed.
class CountingQueue : public httplib::TaskQueue {
public:
    CountingQueue(httplib::TaskQueue* inner, std::atomic<int>& count) : inner_(inner), count_(count) {}
    void enqueue(std::function<void()> fn) override {
        // httplib enqueues one task per accepted connection, not per request, so requests sharing
        // a kept connection count once.
        ++count_;
        inner_->enqueue(std::move(fn));
    }
    void shutdown() override { inner_->shutdown(); }
    void on_idle() override { inner_->on_idle(); }

private:
    std::unique_ptr<httplib::TaskQueue> inner_;
    std::atomic<int>& count_;
};

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (equalNoCase(k, name)) return v;
    }
    return std::nullopt;
}

std::vector<RecordedPart> parseMultipart(const std::string& contentType, const std::string& body) {
    std::vector<RecordedPart> parts;
    const std::string key = "boundary=";
    const auto at = contentType.find(key);
    if (contentType.rfind("multipart/form-data", 0) != 0 || at == std::string::npos) return parts;
    auto boundary = contentType.substr(at + key.size());
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    const std::string delimiter = "--" + boundary;
    auto pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) break;  // closing delimiter
        if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
        // The line break before a delimiter belongs to the delimiter, not to the part. With
        // boundary b, --b\r\nH\r\n\r\nx\r\n--b-- has its part from offset 5 up to 11, H\r\n\r\nx,
        // and pos moves to 13, where the next --b starts. A part with no delimiter after it is
        // dropped.
        const auto next = body.find("\r\n" + delimiter, pos);
        if (next == std::string::npos) break;
        parts.push_back(parsePart(body.substr(pos, next - pos)));
        pos = next + 2;
    }
    return parts;
}

FakeServer::FakeServer() { start({}); }
FakeServer::FakeServer(int port) {
    ServerSetup setup;
    setup.port = port;
    start(setup);
}
FakeServer::FakeServer(const ServerSetup& setup) { start(setup); }

FakeServer::~FakeServer() {
    loop_.reset();  // before the recorded requests and replies that handlers use go
}

std::string FakeServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

int FakeServer::handshakes() const {
    const auto* tls = dynamic_cast<const httplib::SSLServer*>(server_.get());
    return tls == nullptr ? 0 : static_cast<int>(SSL_CTX_sess_accept_good(tls->ssl_context()));
}

void FakeServer::start(const ServerSetup& setup) {
    // Holds until binding succeeds, so a rejected certificate leaves port() at -1 and no loop
    // started.
    port_ = -1;
    if (setup.certificate.empty()) {
        server_ = std::make_unique<httplib::Server>();
    } else {
        server_ = std::make_unique<httplib::SSLServer>(setup.certificate.c_str(), setup.key.c_str());
    }
    if (!server_->is_valid()) {
        ADD_FAILURE() << "fake server: the certificate " << setup.certificate << " or its key was not taken";
        return;
    }
    server_->set_keep_alive_max_count(setup.requestsPerConnection);
    server_->set_keep_alive_timeout(setup.idleConnection.count());
    // The capture copies httplib's factory before the assignment replaces it; calling the member
    // from inside would recurse without end. httplib owns and deletes the returned queue.
    server_->new_task_queue = [queue = server_->new_task_queue, this] {
        return new CountingQueue(queue(), connections_);
    };
    const auto record = [this](const httplib::Request& req, httplib::Response& res, std::string body) {
        RecordedRequest r;
        r.method = req.method;
        r.target = req.target;
        for (const auto& [k, v] : req.headers) {
            const bool masked = equalNoCase(k, "Content-Type") && v.rfind(kMask, 0) == 0;
            r.headers.emplace_back(k, masked ? v.substr(std::string_view(kMask).size()) : v);
        }
        r.body = std::move(body);
        r.parts = parseMultipart(r.header("Content-Type").value_or(""), r.body);
        // answer() locks mutex_ itself, so it has to run before the lock below is taken. A handler
        // therefore does not find the current request in requests() yet, while a client that has
        // its reply does, since storing comes before the response is sent.
        const Reply reply = answer(r);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(r));
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        if (!reply.contentType.empty()) {
            res.set_content(reply.body, reply.contentType);
        } else {
            res.body = reply.body;
        }
    };
    const auto withBody = [record](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
        std::string body;
        reader([&body](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        record(req, res, std::move(body));
    };
    const auto withoutBody = [record](const httplib::Request& req, httplib::Response& res) {
        record(req, res, req.body);
    };
    // httplib parses a multipart body itself and never shows its bytes. The server masks the
    // type before the body is read so that the raw bytes arrive, and record() unmasks it.
    server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& headers = const_cast<httplib::Request&>(req).headers;
        for (auto& [name, value] : headers) {
            if (equalNoCase(name, "Content-Type") && value.rfind("multipart/", 0) == 0) value.insert(0, kMask);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get(".*", withoutBody);
    server_->Delete(".*", withoutBody);
    server_->Options(".*", withoutBody);
    server_->Post(".*", withBody);
    server_->Put(".*", withBody);
    server_->Patch(".*", withBody);
    // A fixed port may still have connections in TIME_WAIT from the previous test (the fault
    // proxy closes first); SO_REUSEADDR lets the new server bind over them.
    server_->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (setup.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", setup.port) ? setup.port : -1;
    }
    if (port_ <= 0) {
        ADD_FAILURE() << "fake server: cannot listen on 127.0.0.1:" << setup.port;
        return;
    }
    loop_ = std::make_unique<ServerLoop>(*server_);
}

Reply FakeServer::answer(const RecordedRequest& request) {
    std::function<Reply(const RecordedRequest&)> handler;
    {
        std::lock_guard lock(mutex_);
        if (!handler_) {
            // next_ moves on under the lock instead of erasing, so two requests at once never take
            // the same queue entry. Once the queue is used up the default goes out until another
            // reply is enqueued.
            if (next_ < queue_.size()) return queue_[next_++];
            return default_;
        }
        // Copied so that it runs without the lock: a handler may call enqueue(), setDefault() or
        // requests() without deadlock, but several calls may run at once, so it must guard state
        // of its own.
        handler = handler_;
    }
    return handler(request);
}

void FakeServer::enqueue(Reply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeServer::setDefault(Reply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
}

// While a handler is set the queue stands still; an empty function brings it back at the reply it
// had reached.
void FakeServer::setHandler(std::function<Reply(const RecordedRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Forgets only the records: queued replies, the place in the queue and the connection count stay.
void FakeServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace testkit
