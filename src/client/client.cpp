/*
 * Turns an operation's parameters into an HTTP request, sends it and decodes what comes back.
 * prepareRequest is the centre: it takes the body from setBody, multipartBody or encodeQuery, the
 * address from finishUrl, and adds the headers; callAPI then hands the result to the configured
 * HTTPClient and logs both directions when Debug is set. The bodyKind and decode methods deal with
 * the answer's body. An open file in a multipart body is not copied when it is a regular file, so
 * its handle must stay open until callAPI has returned.
 */
#include "client/client.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <iostream>
#include <optional>
#include <random>

#include <curl/curl.h>
#include <fmt/format.h>

#include "client/api_box.hpp"
#include "client/api_invoice.hpp"
#include "client/http/curl_handle.hpp"
#include "util/ascii.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace client {
namespace {

// Percent-encodes every byte for which keep is false.
template <class Keep>
std::string percentEncode(std::string_view text, Keep keep, bool spaceAsPlus = false) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The unsigned form is needed for the shift below: a negative char would give an index
        // outside kHex.
        const auto b = static_cast<unsigned char>(c);
        if (keep(b)) {
            out.push_back(c);
        } else if (spaceAsPlus && b == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // The high half of the byte comes first: 0x2F gives 2 and 15, hence "%2F".
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

// In the "C" locale isalnum accepts only ASCII letters and digits, so the bytes of other UTF-8
// characters are escaped.
bool unreserved(unsigned char b) { return std::isalnum(b) != 0 || b == '-' || b == '.' || b == '_' || b == '~'; }

// A space becomes '+', and a real plus sign is escaped to keep the two apart: "a+b c" gives
// "a%2Bb+c".
std::string queryEscape(std::string_view text) { return percentEncode(text, unreserved, true); }

// The last element of a path ('/' and the platform's own separator both count).
std::string baseName(const std::string& path) {
    // Trailing separators are dropped first, so "dir/a.zip/" gives "a.zip". The loop keeps at
    // least one character, and a path made only of separators gives an empty name.
    const std::string separators{'/', util::platform::pathSeparator()};
    std::string p = path;
    while (p.size() > 1 && separators.find(p.back()) != std::string::npos) p.pop_back();
    const auto at = p.find_last_of(separators);
    return at == std::string::npos ? p : p.substr(at + 1);
}

// Sixty hexadecimal digits stay below the 70 characters MIME allows for a boundary, and their
// number makes a match inside the content improbable.
std::string randomBoundary() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 60; ++i) out.push_back(kHex[random() % 16]);
    return out;
}

// One part of a multipart body. The header consists of whole lines that each end in CRLF; the
// blank line after them is added when the body is put together.
struct Part {
    std::string header;
    std::string value;                    // content of a plain field, an added file or file bytes
    std::optional<http::Body::FileRegion> region;  // or content read from an open file while sending
};

// The rest of an open regular file, from where it stands; none for a pipe or a device,
// whose length is unknown.
std::optional<http::Body::FileRegion> restOfFile(std::FILE* f) {
    const auto size = util::platform::regularFileSize(f);
    const auto at = util::platform::filePosition(f);
    if (!size || !at) return std::nullopt;
    // A file of 100 bytes standing at 40 gives offset 40 and size 60. A position at or past the
    // end gives size 0 rather than nullopt, so an empty regular file is still told apart from a
    // pipe. The region borrows f and does not close it.
    return http::Body::FileRegion{f, *at, *size > *at ? *size - *at : 0};
}

// The part of an open file from where it stands: a region of a regular file, whose bytes are
// read only while the request travels, or, for a pipe or device, its bytes read now.
util::Status addOpenFile(Part& part, std::FILE* f) {
    part.region = restOfFile(f);
    return part.region ? util::Status{} : appendRest(part.value, f);
}

util::Result<http::Body> multipartBody(const FormParams& formParams, const std::vector<formFile>& files,
                                       const std::string& boundary) {
    // Works in two passes: first it collects the parts, which can fail or drop empty files, and
    // then it frames them, so that the delimiters depend only on what is really sent.
    std::vector<Part> parts;
    for (const auto& [name, values] : formParams) {
        for (const auto& value : values) {
            // A field name starting with '@' marks its values as paths: the part carries the
            // file's content and base name, and the name is sent without the '@'.
            if (name.starts_with("@")) {
                auto content = util::readFile(value);  // the file at that path
                if (!content) return std::unexpected(content.error());
                parts.push_back({fmt::format("Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
                                             "Content-Type: application/octet-stream\r\n",
                                             escapeDispositionValue(name.substr(1)),
                                             escapeDispositionValue(baseName(value))),
                                 std::move(*content), std::nullopt});
            } else {
                parts.push_back({fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n",
                                             escapeDispositionValue(name)),
                                 value, std::nullopt});
            }
        }
    }
    for (const auto& f : files) {
        Part part;
        // An open source takes precedence over fileBytes, which is then ignored.
        if (f.source != nullptr) {
            // A pipe that fails to read ends its content where it failed and what was read is
            // sent; a regular file is read while sending, where an error stops the request.
            static_cast<void>(addOpenFile(part, f.source));
        } else {
            part.value = f.fileBytes;
        }
        // A part without content is not sent at all.
        if (part.value.empty() && (!part.region || part.region->size == 0)) continue;
        part.header = fmt::format("Content-Disposition: form-data; name=\"{}\"", escapeDispositionValue(f.formFileName));
        if (!f.fileName.empty()) part.header += fmt::format("; filename=\"{}\"", escapeDispositionValue(baseName(f.fileName)));
        part.header += "\r\n";
        if (!f.contentType.empty()) part.header += "Content-Type: " + f.contentType + "\r\n";
        parts.push_back(std::move(part));
    }
    http::Body body;
    for (const auto& p : parts) {
        // The CRLF before a delimiter belongs to the delimiter and not to the content, so the
        // first one goes without it. With boundary B the body runs "--B", headers, blank line,
        // content, CRLF, "--B" and so on.
        body.append((body.size() == 0 ? "--" : "\r\n--") + boundary + "\r\n" + p.header + "\r\n");
        body.append(p.value);
        if (p.region) body.appendFile(*p.region);
    }
    // The closing delimiter has two more dashes. Without any part the body is this line alone.
    body.append((body.size() == 0 ? "--" : "\r\n--") + boundary + "--\r\n");
    return body;
}

util::Result<std::string> renderForLog(const PreparedRequest& r) {
    std::string out = r.method + " " + r.url + " HTTP/1.1\r\n";
    for (const auto& [name, value] : r.headers) {
        // Header names are case-insensitive, so the credentials are masked however the name is
        // written.
        out += name + ": " + (util::equalNoCase(name, "Authorization") ? std::string("****") : value) + "\r\n";
    }
    out += "\r\n";
    if (r.body) {
        auto bytes = r.body->render();
        if (!bytes) return std::unexpected(bytes.error());
        out += *bytes;
    }
    return out;
}

std::string renderForLog(const http::Response& r) {
    std::string out = r.proto + " " + r.statusLine + "\r\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + r.body;
    return out;
}

// Handles from curl_url() must be released with curl_url_cleanup, and strings that libcurl returns
// with curl_free rather than free.
struct UrlFree {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
struct CurlStringFree {
    void operator()(char* s) const noexcept { curl_free(s); }
};

util::Status urlStatus(CURLUcode rc, std::string_view what) {
    if (rc == CURLUE_OK) return {};
    return util::failure(fmt::format("parse url: {}: {}", what, curl_url_strerror(rc)));
}

// Parses the address, applies the configured host and scheme, and replaces the query.
util::Result<std::string> finishUrl(const std::string& address, const Configuration& cfg, const QueryParams& params) {
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url) return util::failure("parse url: out of memory");
    // CURLU_PATH_AS_IS keeps "." and ".." segments as they are; by default libcurl would collapse
    // "a/../b" to "b".
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
    if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_URL, address.c_str(), flags), "address"); !st) {
        return std::unexpected(st.error());
    }
    if (!cfg.Host.empty()) {
        // The configured host may carry a port.
        const auto colon = cfg.Host.rfind(':');
        // A colon inside the brackets of an IPv6 address is not a port separator: "[::1]" has a
        // ']' after its last colon and so no port, while "[::1]:8080" splits into "[::1]" and
        // "8080".
        const bool withPort = colon != std::string::npos && cfg.Host.find(']', colon) == std::string::npos;
        const std::string host = withPort ? cfg.Host.substr(0, colon) : cfg.Host;
        if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0), "host"); !st) return std::unexpected(st.error());
        // A null port removes the one in the address, so it does not linger beside the configured
        // host.
        const char* port = withPort ? cfg.Host.c_str() + colon + 1 : nullptr;
        if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_PORT, port, 0), "port"); !st) return std::unexpected(st.error());
    }
    if (!cfg.Scheme.empty()) {
        if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_SCHEME, cfg.Scheme.c_str(), flags), "scheme"); !st) {
            return std::unexpected(st.error());
        }
    }
    // The address's own query is decoded and merged with params, then encoded once as a whole.
    // Without the decoding an existing "%20" would come out as "%2520".
    QueryParams all;
    char* rawQuery = nullptr;
    if (curl_url_get(url.get(), CURLUPART_QUERY, &rawQuery, 0) == CURLUE_OK && rawQuery != nullptr) {
        std::unique_ptr<char, CurlStringFree> owned(rawQuery);
        std::string_view q(rawQuery);
        while (!q.empty()) {
            const auto amp = q.find('&');
            const auto pair = q.substr(0, amp);
            q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
            // Empty pairs are skipped: "a=1&&b" yields a with "1" and b with an empty value, which
            // is later written as "b=".
            if (pair.empty()) continue;
            // Only the first '=' separates, so "a=b=c" has the name "a" and the value "b=c".
            const auto eq = pair.find('=');
            int nameLen = 0, valueLen = 0;
            const std::string rawName(pair.substr(0, eq));
            const std::string rawValue(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            std::unique_ptr<char, CurlStringFree> name(curl_easy_unescape(nullptr, rawName.c_str(), static_cast<int>(rawName.size()), &nameLen));
            std::unique_ptr<char, CurlStringFree> value(curl_easy_unescape(nullptr, rawValue.c_str(), static_cast<int>(rawValue.size()), &valueLen));
            if (!name || !value) return util::failure("parse url: invalid query");
            // The decoded text may contain a NUL from "%00", so the returned lengths are used
            // instead of the terminator.
            all[std::string(name.get(), static_cast<std::size_t>(nameLen))].emplace_back(value.get(), static_cast<std::size_t>(valueLen));
        }
    }
    for (const auto& [name, values] : params) {
        // Values for the same name add up instead of replacing each other: x=1 in the address and
        // x=2 in params give "x=1&x=2".
        auto& slot = all[name];
        slot.insert(slot.end(), values.begin(), values.end());
    }
    // The old query must go before the address is read back, or it would appear twice.
    if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0), "query"); !st) return std::unexpected(st.error());
    char* text = nullptr;
    if (auto st = urlStatus(curl_url_get(url.get(), CURLUPART_URL, &text, 0), "address"); !st) return std::unexpected(st.error());
    std::unique_ptr<char, CurlStringFree> owned(text);
    // The query is appended as encoded here; libcurl would rewrite its escapes.
    const std::string query = encodeQuery(all);
    return query.empty() ? std::string(text) : std::string(text) + "?" + query;
}

}  // namespace

// Appends everything from the file's current position to out. On failure the bytes read so far
// remain in out, which multipartBody relies on for pipes.
util::Status appendRest(std::string& out, std::FILE* f) {
    // Read straight into room made for the whole rest, so a large file is held only once.
    const auto rest = restOfFile(f);
    const std::size_t want = rest ? static_cast<std::size_t>(rest->size) : 0;
    if (want > 0) {
        const std::size_t at = out.size();
        out.resize(at + want);
        const std::size_t got = std::fread(out.data() + at, 1, want, f);
        // The file may have shrunk since its size was taken, so the text is cut back to what was
        // really read.
        out.resize(at + got);
    }
    char buffer[16 * 1024];
    // Reads everything from a pipe or device, and from a regular file whatever was added after its
    // size was taken. Testing ferror first keeps a failed large read from being continued.
    while (!std::ferror(f)) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
        if (got == 0) break;
        out.append(buffer, got);
    }
    if (std::ferror(f)) return util::failure(std::string("read: ") + std::strerror(errno));
    return {};
}

// Prefers JSON wherever it stands in the list and otherwise takes the first entry; an empty list
// gives an empty string.
std::string selectHeaderContentType(const std::vector<std::string_view>& contentTypes) {
    if (contentTypes.empty()) return {};
    for (const auto ct : contentTypes) {
        if (util::equalNoCase(ct, "application/json")) return "application/json";
    }
    return std::string(contentTypes.front());
}

// Keeps the given order and adds no weights, so the listed types are offered with equal
// preference.
std::string selectHeaderAccept(const std::vector<std::string_view>& accepts) {
    std::string out;
    for (const auto a : accepts) {
        if (!out.empty()) out += ",";
        out += a;
    }
    return out;
}

// A record or text is typed by its kind alone; only raw bytes are examined. An empty byte body
// matches no signature and counts as plain text.
std::string detectContentType(const PostBody& body) {
    switch (body.kind) {
        case PostBody::Kind::Record: return "application/json; charset=utf-8";
        case PostBody::Kind::Text: return "text/plain; charset=utf-8";
        case PostBody::Kind::Bytes: break;
    }
    // The signatures of the MIME sniffing rules that matter for bodies this client could send.
    const std::string_view b = body.bytes;
    if (b.starts_with("%PDF-")) return "application/pdf";
    if (b.starts_with("PK\x03\x04")) return "application/zip";
    if (b.starts_with("\x1f\x8b\x08")) return "application/x-gzip";
    // White space may precede XML or HTML, whereas the signatures above must stand at the very
    // first byte.
    std::size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
    if (b.substr(i).starts_with("<?xml")) return "text/xml; charset=utf-8";
    if (b.size() >= i + 5 && util::equalNoCase(b.substr(i, 5), "<html")) return "text/html; charset=utf-8";
    // Tab, line feed, form feed, carriage return and escape are left out of the binary set, and so
    // are bytes from 0x80 up, so UTF-8 text is still seen as text.
    const bool binary = std::any_of(b.begin(), b.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1A) || (u >= 0x1C && u <= 0x1F);
    });
    return binary ? "application/octet-stream" : "text/plain; charset=utf-8";
}

// Text and bytes go out unchanged whatever the content type says. A record needs a JSON type to be
// marshalled.
util::Result<std::string> setBody(const PostBody& body, const std::string& contentType) {
    std::string out;
    if (body.kind != PostBody::Kind::Record) {
        out = body.bytes;
    } else if (jsonContentPattern(contentType)) {
        auto json = body.marshal();
        if (!json) return std::unexpected(json.error());
        out = std::move(*json) + "\n";
    } else if (xmlContentPattern(contentType)) {
        return util::failure("xml: records of this service have no XML form");
    }
    // Reached with nothing in out by a record whose type is neither JSON nor XML, and also by an
    // empty text or byte body, so an empty body cannot be sent this way.
    if (out.empty()) return util::failure(fmt::format("invalid body type {}\n", contentType));
    return out;
}

std::string formatErrorMessage(std::string_view status, const ErrorResult&) {
    // The service's error record has neither a title nor a detail field: the status line alone.
    std::string_view s = status;
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

util::Error reportError(std::string message) { return util::Error(std::move(message)); }

std::string escapePathSegment(std::string_view segment) {
    // A segment of one or two dots would be read as a step within the path, so it is escaped as a
    // whole.
    if (segment == ".") return "%2E";
    if (segment == "..") return "%2E%2E";
    // '/' is not kept, so "a/b" becomes "a%2Fb" and remains one segment. A space becomes "%20",
    // because '+' stands for itself in a path.
    return percentEncode(segment, [](unsigned char b) {
        return unreserved(b) || b == '$' || b == '&' || b == '+' || b == ':' || b == '=' || b == '@';
    });
}

// Serves both the query, returned without its "?", and a urlencoded form body. A name "ids[]" with
// values 1 and 2 gives "ids[]=1&ids[]=2"; a name without values leaves no trace.
std::string encodeQuery(const QueryParams& params) {
    std::string out;
    for (const auto& [name, values] : params) {
        std::string key = queryEscape(name);
        // Square brackets travel literally in names; values keep them escaped.
        for (auto at = key.find("%5B"); at != std::string::npos; at = key.find("%5B", at)) key.replace(at, 3, "[");
        for (auto at = key.find("%5D"); at != std::string::npos; at = key.find("%5D", at)) key.replace(at, 3, "]");
        for (const auto& v : values) {
            if (!out.empty()) out += "&";
            out += key + "=" + queryEscape(v);
        }
    }
    return out;
}

// Keeps a value within its quoted string: a bare quote would end it and a line break would start a
// new header line. The name x"y.pdf becomes x\"y.pdf.
std::string escapeDispositionValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

APIClient::APIClient(Configuration cfg)
    : cfg_(std::move(cfg)), box_(std::make_unique<BoxAPIService>(*this)), invoice_(std::make_unique<InvoiceAPIService>(*this)) {
    // callAPI uses this pointer without a check, so it must be set by the time the constructor
    // ends.
    if (!cfg_.HTTPClient) cfg_.HTTPClient = std::make_shared<http::HttpClient>();
}

APIClient::~APIClient() = default;

// Builds the complete request without sending it. There can be one body only, so a post body
// together with a form or files is an error. Despite its name, path has to be a full address with
// a scheme, since finishUrl parses it without a default.
util::Result<PreparedRequest> APIClient::prepareRequest(const Context* ctx, const std::string& path,
                                                        const std::string& method, const PostBody* body,
                                                        HeaderParams headerParams, const QueryParams& queryParams,
                                                        const FormParams& formParams,
                                                        const std::vector<formFile>& files) const {
    PreparedRequest request;
    request.method = method;
    if (body != nullptr) {
        // The reference creates the header if it is absent, so a detected type is both used for
        // setBody and sent.
        std::string& contentType = headerParams["Content-Type"];
        if (contentType.empty()) contentType = detectContentType(*body);
        auto bytes = setBody(*body, contentType);
        if (!bytes) return std::unexpected(bytes.error());
        request.body = http::Body(std::move(*bytes));
    }
    // A copy taken before the multipart branch overwrites the header; the checks below go by the
    // type the caller asked for.
    const std::string contentType = headerParams.contains("Content-Type") ? headerParams["Content-Type"] : std::string();
    // Files force a multipart body whatever the type says, while form fields alone need the
    // multipart type.
    if ((contentType.starts_with("multipart/form-data") && !formParams.empty()) || !files.empty()) {
        if (request.body) return util::failure("Cannot specify postBody and multipart form at the same time.");
        const std::string boundary = randomBoundary();
        auto multipart = multipartBody(formParams, files, boundary);
        if (!multipart) return std::unexpected(multipart.error());
        // The receiver splits the body by this value, so it must be the boundary that
        // multipartBody was given.
        headerParams["Content-Type"] = "multipart/form-data; boundary=" + boundary;
        headerParams["Content-Length"] = std::to_string(multipart->size());
        request.body = std::move(*multipart);
    }
    if (contentType.starts_with("application/x-www-form-urlencoded") && !formParams.empty()) {
        if (request.body) return util::failure("Cannot specify postBody and x-www-form-urlencoded form at the same time.");
        request.body = http::Body(encodeQuery(formParams));
        headerParams["Content-Length"] = std::to_string(request.body->size());
    }
    auto url = finishUrl(path, cfg_, queryParams);
    if (!url) return std::unexpected(url.error());
    request.url = std::move(*url);
    for (auto& [name, value] : headerParams) request.headers.emplace_back(name, std::move(value));
    request.headers.emplace_back("User-Agent", cfg_.UserAgent);
    if (ctx != nullptr) {
        if (auto it = ctx->find(ContextBasicAuth); it != ctx->end()) {
            // The pointer form of any_cast gives null for another type, so such an entry leaves
            // the request without an Authorization header instead of throwing.
            if (const auto* auth = std::any_cast<BasicAuth>(&it->second)) {
                request.headers.emplace_back("Authorization", "Basic " + util::base64Encode(auth->UserName + ":" + auth->Password));
            }
        }
    }
    // These are appended to the list and do not replace headers already in it.
    for (const auto& [name, value] : cfg_.DefaultHeader) request.headers.emplace_back(name, value);
    return request;
}

util::Result<http::Response> APIClient::callAPI(const PreparedRequest& request) const {
    if (cfg_.Debug) {
        // Rendering comes before the send, so in debug mode a body that cannot be rendered stops
        // the request.
        auto rendered = renderForLog(request);
        if (!rendered) return std::unexpected(rendered.error());
        std::clog << "\n" << *rendered << "\n";
    }
    // The body is passed by pointer, with null for none, so request must outlive the send.
    http::Request wire{request.method, request.url, request.headers, request.body ? &*request.body : nullptr};
    auto response = cfg_.HTTPClient->send(wire);
    if (response && cfg_.Debug) std::clog << "\n" << renderForLog(*response) << "\n";
    return response;
}

util::Result<APIClient::BodyKind> APIClient::bodyKind(const std::string& body, const std::string& contentType) {
    // Emptiness is tested first, so an answer without a body needs no known content type.
    if (body.empty()) return BodyKind::Empty;
    if (xmlContentPattern(contentType)) return BodyKind::Xml;
    if (jsonContentPattern(contentType)) return BodyKind::Json;
    return util::failure("undefined response type");
}

// An empty body leaves target as it was; the content type plays no part for plain text.
util::Status APIClient::decode(std::string& target, const std::string& body, const std::string&) const {
    if (!body.empty()) target = body;
    return {};
}

// Puts the body into a temporary file that is flushed and rewound, so that its receiver reads it
// from the start. An empty body creates no file and leaves target untouched.
util::Status APIClient::decode(std::optional<util::TempFile>& target, const std::string& body, const std::string&) const {
    if (body.empty()) return {};
    auto temp = util::createTempFile("HttpClientFile");
    if (!temp) return std::unexpected(temp.error());
    const bool written = std::fwrite(body.data(), 1, body.size(), temp->file.get()) == body.size() &&
                         std::fflush(temp->file.get()) == 0 && std::fseek(temp->file.get(), 0, SEEK_SET) == 0;
    if (!written) {
        // errno is saved before the cleanup, which may change it. The file is closed before it is
        // removed, because Windows refuses to delete an open file.
        const int err = errno;
        temp->file.reset();
        static_cast<void>(util::platform::removeFile(temp->path));
        return std::unexpected(util::systemError("write", temp->path, err));
    }
    target = std::move(*temp);
    return {};
}

}  // namespace client
