#include "client/http/http_client.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>

#include "client/http/ca_certificates.hpp"
#include "client/http/curl_handle.hpp"
#include "client/http/transport_failure.hpp"
#include "util/ascii.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace client::http {
namespace {

bool hasHeader(const Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return util::equalNoCase(h.first, name); });
}

// The announced length of the answer's body, when it names one.
std::optional<std::uint64_t> announcedLength(const Response& response) {
    const std::string length = response.header("Content-Length");
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    if (ec != std::errc() || end != length.data() + length.size()) return std::nullopt;
    return n;
}

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The answer as it arrives: its header blocks, and its body, which goes to the request's
// document for a successful answer, or into memory up to kMaxAnswerInMemory. What could not be
// kept ends the transfer and is told in refused.
struct Receiving {
    Response& response;
    util::TempFile* document = nullptr;
    bool headersDone = false;  // the final block's header lines are all in
    std::optional<AnswerNotKept> refused;

    bool toDocument() const { return document != nullptr && response.status < 300; }

    std::size_t keep(const char* data, std::size_t n) {
        if (toDocument()) {
            if (std::fwrite(data, 1, n, document->file()) == n) {
                response.documentSize += n;
                return n;
            }
            const int err = errno;
            refused = AnswerNotKept{AnswerNotKept::Why::notWritten,
                                    util::systemError("write", document->path(), err).message()};
            return 0;
        }
        if (response.body.empty() && !room(n)) return 0;
        if (response.body.size() + n > kMaxAnswerInMemory) return tooLarge();
        response.body.append(data, n);
        return n;
    }

    // Room for the announced length is made once, so that a large answer is not copied as it
    // grows; a little more lets a parser read past its end without copying it again. A length
    // over the bound is refused before a byte of it is kept.
    bool room(std::size_t first) {
        const std::optional<std::uint64_t> length = announcedLength(response);
        if (length && *length > kMaxAnswerInMemory) return tooLarge() != 0;
        const std::size_t n = length && *length > 0 ? static_cast<std::size_t>(*length) : first;
        response.body.reserve(n + kBodySpare);
        return true;
    }

    std::size_t tooLarge() {
        refused = AnswerNotKept{AnswerNotKept::Why::tooLarge,
                                "the answer is larger than " + mebibytes(kMaxAnswerInMemory) +
                                    ", more than the service ever sends; it was not read"};
        return 0;
    }
};

// libcurl is C: nothing may be thrown through it, so running out of memory here ends the
// transfer and is told after it.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& receiving = *static_cast<Receiving*>(user);
    try {
        return receiving.keep(data, size * count);
    } catch (const std::bad_alloc&) {
        receiving.refused = AnswerNotKept{AnswerNotKept::Why::outOfMemory, "out of memory reading the answer"};
        return 0;
    }
}

// The status code of a status line ("HTTP/1.1 200 OK"), 0 when it names none.
int statusCodeOf(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    const std::string_view rest = line.substr(space + 1);
    int code = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    return ec == std::errc() ? code : 0;
}

// Header lines of every answer block arrive here; a new status line starts a new block
// (an interim 100 Continue or a proxy's CONNECT answer comes before the final one).
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& receiving = *static_cast<Receiving*>(user);
    Response& response = receiving.response;
    try {
        const std::string_view line = util::trimSpace(std::string_view(data, size * count));
        if (line.starts_with("HTTP/")) {
            response.headers.clear();
            receiving.headersDone = false;
            const auto space = line.find(' ');
            response.proto = std::string(line.substr(0, space));
            response.statusLine =
                space == std::string_view::npos ? std::string() : std::string(util::trimSpace(line.substr(space + 1)));
            response.status = statusCodeOf(line);
        } else if (line.empty()) {
            receiving.headersDone = response.status >= 200;
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            response.headers.emplace_back(std::string(util::trimSpace(line.substr(0, colon))),
                                          std::string(util::trimSpace(line.substr(colon + 1))));
        }
        return size * count;
    } catch (const std::bad_alloc&) {
        receiving.refused = AnswerNotKept{AnswerNotKept::Why::outOfMemory, "out of memory reading the answer"};
        return 0;
    }
}

// A streamed body on its way out; the first read error is kept for the caller.
struct Upload {
    explicit Upload(const Body* body) {
        if (body != nullptr) reader.emplace(*body);
    }
    std::optional<Body::Reader> reader;
    std::optional<util::Error> error;
};

std::size_t onUpload(char* out, std::size_t size, std::size_t count, void* user) {
    auto& upload = *static_cast<Upload*>(user);
    auto got = upload.reader->read(out, size * count);
    if (!got) {
        upload.error = got.error();
        return CURL_READFUNC_ABORT;
    }
    return *got;
}

int onUploadSeek(void* user, curl_off_t offset, int origin) {
    // libcurl only ever rewinds to the start before sending the body again.
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    static_cast<Upload*>(user)->reader->rewind();
    return CURL_SEEKFUNC_OK;
}

// Ends a transfer in which no byte has moved either way for the limit's length.
struct StallWatch {
    using Clock = std::chrono::steady_clock;
    explicit StallWatch(std::chrono::seconds l) : limit(l), lastMove(Clock::now()) {}
    std::chrono::seconds limit;
    Clock::time_point lastMove;
    curl_off_t down = 0, up = 0;
    bool stalled = false;
};

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& watch = *static_cast<StallWatch*>(user);
    const auto now = StallWatch::Clock::now();
    if (dlnow != watch.down || ulnow != watch.up) {
        watch.down = dlnow;
        watch.up = ulnow;
        watch.lastMove = now;
        return 0;
    }
    watch.stalled = now - watch.lastMove >= watch.limit;
    return watch.stalled ? 1 : 0;
}

util::Result<SlistPtr> headerList(const Request& request) {
    SlistPtr list;
    const auto add = [&list](const std::string& line) -> util::Status {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next == nullptr) return util::failure("curl: cannot build the header list");
        static_cast<void>(list.release());
        list.reset(next);
        return {};
    };
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        if (auto st = add(value.empty() ? name + ";" : name + ": " + value); !st) return std::unexpected(st.error());
    }
    // Keep libcurl from adding headers of its own that the caller did not ask for.
    for (const char* name : {"Accept", "Content-Type", "Expect"}) {
        if (!hasHeader(request.headers, name)) {
            if (auto st = add(std::string(name) + ":"); !st) return std::unexpected(st.error());
        }
    }
    return list;
}

bool isHttps(std::string_view url) { return url.size() >= 6 && util::equalNoCase(url.substr(0, 6), "https:"); }

// Whether the request or its proxy speaks TLS, and so needs CA certificates.
bool needsTrust(std::string_view url, const std::optional<std::string>& proxy) {
    if (isHttps(url)) return true;
    const auto route = proxyRoute(proxy, url);
    if (!route) return false;
    if (proxy) return isHttps(*proxy);
    const auto eq = route->setting.find('=');
    return eq != std::string::npos && isHttps(std::string_view(route->setting).substr(eq + 1));
}

util::Status configure(CurlHandle& h, const Request& request, const std::optional<std::string>& proxy, Upload& upload) {
    util::Status st;
    const auto set = [&h, &st](CURLoption option, auto value, std::string_view what) {
        if (st) st = h.set(option, value, what);
    };
    set(CURLOPT_URL, request.url.c_str(), "url");
    set(CURLOPT_PROTOCOLS_STR, "http,https", "protocols");
    set(CURLOPT_PATH_AS_IS, 1L, "path as is");
    set(CURLOPT_FOLLOWLOCATION, 0L, "redirects");
    set(CURLOPT_NOSIGNAL, 1L, "no signals");
    set(CURLOPT_CONNECTTIMEOUT, 30L, "connect timeout");
    set(CURLOPT_TIMEOUT, 0L, "timeout");
    set(CURLOPT_TCP_KEEPALIVE, 1L, "keep-alive");
    if (st) st = verifyPeers(h);
    // The request's own User-Agent header wins on the request itself; this one is what libcurl
    // sends on a proxy's CONNECT, which carries none of the request's headers (some company
    // proxies filter on it).
    for (const auto& [name, value] : request.headers)
        if (util::equalNoCase(name, "User-Agent")) set(CURLOPT_USERAGENT, value.c_str(), "user agent");
    if (proxy) {
        set(CURLOPT_PROXY, proxy->c_str(), "proxy");
        set(CURLOPT_NOPROXY, "", "no-proxy list");
    }
    if (request.body != nullptr) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()), "body size");
        if (const std::string* bytes = request.body->plainBytes()) {
            // libcurl sends the caller's buffer as it is, without a copy.
            set(CURLOPT_POSTFIELDS, bytes->data(), "body");
        } else {
            // File regions are read while the request travels.
            set(CURLOPT_POST, 1L, "method");
            set(CURLOPT_READFUNCTION, &onUpload, "body writer");
            set(CURLOPT_READDATA, &upload, "body writer");
            set(CURLOPT_SEEKFUNCTION, &onUploadSeek, "body rewind");
            set(CURLOPT_SEEKDATA, &upload, "body rewind");
        }
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str(), "method");
    } else if (request.method == "GET") {
        set(CURLOPT_HTTPGET, 1L, "method");
    } else if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L, "method");
    } else {
        set(CURLOPT_CUSTOMREQUEST, request.method.c_str(), "method");
    }
    return st;
}

// A request goes out once. libcurl would send it a second time, on a new connection, when the
// kept connection it went out on closed without a byte of answer (the server may have closed
// it as the request arrived); but the server may as well have acted on it, so the second
// sending is refused and the request fails as on a connection of its own.
struct Sending {
    bool out = false;      // the request went out
    bool refused = false;  // and libcurl's second sending of it was refused
};

// libcurl calls this on a ready connection (TLS and a proxy's tunnel done) just before it
// sends the request.
int onRequestOut(void* user, char*, char*, int, int) {
    auto& sending = *static_cast<Sending*>(user);
    sending.refused = sending.out;
    sending.out = true;
    return sending.refused ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// Where the answer goes, and the watchers of the transfer: the stall limit, and the sending.
util::Status watchTransfer(CurlHandle& h, Receiving& receiving, StallWatch& watch, Sending& sending) {
    util::Status st;
    const auto set = [&h, &st](CURLoption option, auto value, std::string_view what) {
        if (st) st = h.set(option, value, what);
    };
    // Read in blocks of 100 KiB, as curl's own tool does, rather than libcurl's 16 KiB: a
    // long answer (a page of metadata) takes a sixth of the reads and of the calls here.
    set(CURLOPT_BUFFERSIZE, 100L * 1024, "receive buffer");
    set(CURLOPT_WRITEFUNCTION, &onBody, "body reader");
    set(CURLOPT_WRITEDATA, &receiving, "body reader");
    set(CURLOPT_HEADERFUNCTION, &onHeader, "header reader");
    set(CURLOPT_HEADERDATA, &receiving, "header reader");
    set(CURLOPT_NOPROGRESS, 0L, "progress");
    set(CURLOPT_XFERINFOFUNCTION, &onProgress, "stall watch");
    set(CURLOPT_XFERINFODATA, &watch, "stall watch");
    set(CURLOPT_PREREQFUNCTION, &onRequestOut, "request watch");
    set(CURLOPT_PREREQDATA, &sending, "request watch");
    return st;
}

// What a failed transfer had to do with: its route and limit, and what its watchers saw.
struct TransferFacts {
    const std::optional<std::string>& proxy;
    std::chrono::seconds stallLimit;
    const StallWatch& watch;
    const Sending& sending;
};

// The error of a failed transfer: libcurl's words, with the explanation for the user and
// whether any of the request can have reached the server.
util::Error transferFailure(const Request& request, const CurlHandle& handle, const util::Error& sent,
                            const TransferFacts& t) {
    util::Error failed = util::Error::wrap(request.method + " " + request.url, sent);
    const auto route = proxyRoute(t.proxy, request.url);
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(handle.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK) pretransfer = 1;
    const CurlFailure* said = sent.as<CurlFailure>();
    // Failing before the request went out, after it had gone out, is failing to send it again
    // on a new connection (refused, or no connection to be had): the request ends as its kept
    // connection, closed without an answer, would have ended it.
    const bool again = t.sending.refused || (t.sending.out && said && !requestStarted(*said, pretransfer));
    const std::optional<CurlFailure> facts = again  ? std::optional(CurlFailure{CURLE_GOT_NOTHING, {}, 0, 0})
                                             : said ? std::optional(*said)
                                                    : std::nullopt;
    std::string cause = t.watch.stalled ? explainStall(route, request.url, t.stallLimit)
                        : facts         ? explainTransportFailure(*facts, route, request.url, failed.message())
                                        : failed.message();
    const bool started = t.sending.out || !facts || requestStarted(*facts, pretransfer);
    return std::move(failed).carrying(TransportFailure{std::move(cause), started});
}

// The error of an answer that could not be kept: the request went out.
util::Error notKept(const Request& request, AnswerNotKept why) {
    util::Error failed(request.method + " " + request.url + ": " + why.cause);
    return std::move(failed).carrying(std::move(why));
}

// libcurl takes a header line of up to CURL_MAX_HTTP_HEADER bytes; a longer one ends the
// transfer as if memory had run out (its own words) while the header lines still came.
bool headerTooLarge(const util::Error& sent, const Receiving& receiving) {
    const CurlFailure* said = sent.as<CurlFailure>();
    return said != nullptr && said->code == CURLE_OUT_OF_MEMORY && !receiving.headersDone;
}

// A document whose last bytes reached the disk's cache, read back from its start.
util::Status documentKept(util::TempFile& document) {
    if (std::fflush(document.file()) != 0 || std::fseek(document.file(), 0, SEEK_SET) != 0)
        return std::unexpected(util::systemError("write", document.path(), errno));
    return {};
}

}  // namespace

std::string Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (util::equalNoCase(k, name)) return v;
    }
    return {};
}

// The easy handle of a client and its copies, made at their first request, and its one kept
// connection. libcurl keeps the connection of a transfer in the handle for the next one to
// the same server (through the same proxy), and replaces one that it finds closed. But it
// takes a TLS close notice waiting on a kept connection for a sign of life, and then sends the
// request onto a connection that the server closed while it stood idle; so the connection is
// checked here first and, when closed, replaced by a fresh one.
struct HttpClient::Connection {
    // Options of a request: a fresh connection when the kept one was closed meanwhile, which
    // it replaces (one connection kept at most).
    util::Status prepare() {
        const bool closed = kept != CURL_SOCKET_BAD && util::platform::socketHasInput(kept);
        util::Status st = handle->set(CURLOPT_MAXCONNECTS, 1L, "kept connections");
        if (st) st = handle->set(CURLOPT_FRESH_CONNECT, closed ? 1L : 0L, "fresh connection");
        return st;
    }
    // After a request, however it ended: the HTTP/1 connection that libcurl keeps, if any (an
    // HTTP/2 one carries frames of its own while idle, which libcurl reads and judges itself),
    // and no option of the request left for the next one (nor a pointer into the finished call).
    void finish() {
        long version = 0;
        const bool http1 = curl_easy_getinfo(handle->get(), CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
                           (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1);
        if (!http1 || curl_easy_getinfo(handle->get(), CURLINFO_ACTIVESOCKET, &kept) != CURLE_OK)
            kept = CURL_SOCKET_BAD;
        handle->clear();
    }

    std::optional<CurlHandle> handle;
    curl_socket_t kept = CURL_SOCKET_BAD;
};

HttpClient::HttpClient() : connection_(std::make_shared<Connection>()) {}

HttpClient HttpClient::withProxy(std::string proxyUrl) {
    HttpClient c;
    c.proxy_ = std::move(proxyUrl);
    return c;
}

util::Result<Response> HttpClient::send(const Request& request) const {
    if (!connection_->handle) {
        auto made = CurlHandle::create();
        if (!made) return std::unexpected(made.error());
        connection_->handle.emplace(std::move(*made));
    }
    CurlHandle& handle = *connection_->handle;
    // However the request ends, its time on the connection ends with it.
    struct Finish {
        Connection& connection;
        ~Finish() { connection.finish(); }
    } const finish{*connection_};
    auto headers = headerList(request);
    if (!headers) return std::unexpected(headers.error());
    Response response;
    Receiving receiving{response, request.document, false, std::nullopt};
    Upload upload(request.body);
    util::Status st = connection_->prepare();
    if (st) st = configure(handle, request, proxy_, upload);
    if (!st) return std::unexpected(st.error());
    if (needsTrust(request.url, proxy_)) {
        // Nothing was sent: the request is not taken.
        if (auto trusted = trustCertificates(handle); !trusted) {
            return std::unexpected(util::Error::wrap(request.method + " " + request.url, trusted.error())
                                       .carrying(TransportFailure{trusted.error().message(), false}));
        }
    }
    StallWatch watch(stallLimit_);
    Sending sending;
    st = handle.set(CURLOPT_HTTPHEADER, headers->get(), "headers");
    if (st) st = watchTransfer(handle, receiving, watch, sending);
    if (!st) return std::unexpected(st.error());
    if (auto sent = handle.perform(); !sent) {
        if (upload.error) return util::failure(request.method + " " + request.url, *upload.error);
        if (receiving.refused) return std::unexpected(notKept(request, std::move(*receiving.refused)));
        if (headerTooLarge(sent.error(), receiving)) {
            return std::unexpected(notKept(
                request, AnswerNotKept{AnswerNotKept::Why::tooLarge,
                                       "a header line of the answer is larger than " +
                                           std::to_string(CURL_MAX_HTTP_HEADER / 1024) +
                                           " KiB, more than the service ever sends; it was not read"}));
        }
        return std::unexpected(transferFailure(request, handle, sent.error(), {proxy_, stallLimit_, watch, sending}));
    }
    long code = 0;
    if (auto rc = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code); rc != CURLE_OK) {
        return util::failure(std::string("response code: ") + curl_easy_strerror(rc));
    }
    response.status = static_cast<int>(code);
    if (receiving.toDocument()) {
        if (auto kept = documentKept(*request.document); !kept)
            return std::unexpected(notKept(request, {AnswerNotKept::Why::notWritten, kept.error().message()}));
    }
    // Only a proxy answers 407; which one is worth the lookup only then.
    if (response.status == 407) response.proxy = proxyRoute(proxy_, request.url);
    // HTTP/2 answers carry no reason phrase; use the standard one.
    const std::string codeText = std::to_string(response.status);
    if (response.statusLine.empty() || response.statusLine == codeText) {
        const auto reason = reasonPhrase(response.status);
        response.statusLine = reason.empty() ? codeText : codeText + " " + std::string(reason);
    }
    return response;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Request Entity Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return {};
    }
}

}  // namespace client::http
