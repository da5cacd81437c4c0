/*
 * Offers the service's operations as plain calls and turns whatever goes wrong into one error with
 * a code, a text and a cause. An operation clears the state of the last one, checks its arguments,
 * executes a request with fresh credentials and hands the outcome to objectResult, flagResult or
 * document. These first let note record how the call ended, then build the error from that record
 * through apiError. Rendering is a further check on a document already fetched and relies on the
 * state that fetch left behind.
 */
#include "client/brisval_client.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "client/api_box.hpp"
#include "client/api_client.hpp"
#include "client/api_invoice.hpp"
#include "client/document_kind.hpp"
#include "client/http/curl_handle.hpp"
#include "client/http/transport_failure.hpp"
#include "client/model_error_result.hpp"
#include "client/retry_after.hpp"
#include "client/service_origin.hpp"
#include "client/version.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"

namespace client {
namespace {

// The runtime token of the User-Agent: compiler/version-os-arch.
std::string runtimeToken() {
#if defined(__clang__)
    // Clang is tested first because it defines __GNUC__ too, and would otherwise be named gcc.
    const std::string runtime = fmt::format("clang/{}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    const std::string runtime = fmt::format("gcc/{}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
    const std::string runtime = fmt::format("msvc/{}", _MSC_FULL_VER);
#else
    const std::string runtime = "cpp/unknown";
#endif
    return fmt::format("{}-{}-{}", runtime, util::platform::osName(), util::platform::archName());
}

std::string userAgent() { return std::string("BrisvalClient/") + kLibraryVersion + " " + runtimeToken(); }

// Empty or white space only.
bool empty(const std::string& text) {
    // True for "" as well, since all_of holds for an empty range. The cast is needed because
    // isspace is undefined for negative char values.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Checks a proxy address: a parse error's text, or the missing scheme or host. The address
// itself never appears in the text, since it may hold the proxy's password.
util::Status checkProxyUrl(const std::string& text) {
    // Through the cast, bytes from 0x80 up, as in UTF-8 text, pass this test even where char is
    // signed.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return util::failure("parse proxy URL: invalid control character in URL");
    }
    // scheme "://" [userinfo "@"] host: a scheme is a letter, then letters, digits, + - .
    const auto schemeEnd = text.find("://");
    // "proxy:8080" fails for want of "://", and "://proxy" because the scheme is empty. The test
    // for a position above 0 also guards the look at the first character.
    const bool schemeOk = schemeEnd != std::string::npos && schemeEnd > 0 &&
                          std::isalpha(static_cast<unsigned char>(text[0])) &&
                          std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(schemeEnd), [](char c) {
                              return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          });
    if (!schemeOk) return util::failure("proxy URL must include scheme and host");
    std::string_view authority = std::string_view(text).substr(schemeEnd + 3);
    // What is left of "user:p@ss@proxy:8080/x" is cut at the slash; the last "@" then ends the
    // user part, leaving "proxy:8080". Searching from the back lets a password contain "@".
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // An authority such as "user@" ends up empty here and gets the missing-host text instead of a
    // parser message.
    if (authority.empty()) return util::failure("proxy URL must include scheme and host");
    http::UrlPtr url(curl_url());
    if (!url) return util::failure("parse proxy URL: out of memory");
    // The flag lets libcurl parse schemes it does not support itself, so this step judges the form
    // of the address and not the scheme.
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK) {
        return util::failure(std::string("parse proxy URL: ") + curl_url_strerror(rc));
    }
    char* host = nullptr;
    // libcurl allocates the host text for the caller, so both ways out hand it to an owner that
    // releases it.
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr || *host == '\0') {
        http::CurlString owned(host);
        return util::failure("proxy URL must include scheme and host");
    }
    http::CurlString owned(host);
    return {};
}

}  // namespace

// The services are built from *client_, so client_ must be declared before them in the class and
// must not be null. The APIClient lives on the heap and stays at its address when this object is
// moved, which keeps the services' link to it valid.
BrisvalClient::BrisvalClient(std::string url, std::string id, std::string key, std::unique_ptr<APIClient> client)
    : url_(std::move(url)),
      id_(std::move(id)),
      key_(std::move(key)),
      client_(std::move(client)),
      box_(std::make_unique<BoxAPIService>(*client_)),
      invoice_(std::make_unique<InvoiceAPIService>(*client_)) {}

// Defined here, where the included headers give the full types that the unique pointers must be
// able to destroy.
BrisvalClient::BrisvalClient(BrisvalClient&&) noexcept = default;
BrisvalClient& BrisvalClient::operator=(BrisvalClient&&) noexcept = default;
BrisvalClient::~BrisvalClient() = default;

// Trailing slashes are dropped because the operations' paths begin with one: a base ending in
// "/api//" is stored with "/api".
BrisvalClient BrisvalClient::NewBrisvalClient(std::string baseUrl, std::string keyId, std::string key) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    Configuration cfg = NewConfiguration();
    // Copied, not moved, because baseUrl is still needed for the object itself below.
    cfg.Servers = {{baseUrl, "Configured environment", {}}};
    cfg.UserAgent = userAgent();
    auto api = std::make_unique<APIClient>(std::move(cfg));
    return BrisvalClient(std::move(baseUrl), std::move(keyId), std::move(key), std::move(api));
}

BrisvalClient BrisvalClient::NewProductionBrisvalClient(std::string keyId, std::string key) {
    return NewBrisvalClient(serviceOrigin() + "/api", std::move(keyId), std::move(key));
}

BrisvalClient BrisvalClient::NewTestBrisvalClient(std::string keyId, std::string key) {
    return NewBrisvalClient(serviceOrigin() + "/api-test", std::move(keyId), std::move(key));
}

// The caller shares ownership, so a record obtained here stays valid after the next operation
// clears the member. Null when no error has been set since the last clear.
std::shared_ptr<const Error> BrisvalClient::GetLastError() const { return error_; }

// Run at the start of an operation, so that one refused for a bad argument does not show the
// status or wait of the call before it.
void BrisvalClient::clear() {
    error_.reset();
    ending_ = {};
    answerLost_ = false;
    retryAfter_.reset();
}

// Built anew for a call with copies of the id and key, in the form that prepareRequest turns into
// the Authorization header.
std::shared_ptr<const Context> BrisvalClient::ctx() const {
    return std::make_shared<const Context>(Context{{ContextBasicAuth, BasicAuth{id_, key_}}});
}

namespace {

// The text alone, or with the cause that explains it.
util::Error explained(std::string text, std::string cause) {
    if (cause.empty()) return util::Error(std::move(text));
    return util::Error::withCause(std::move(text), util::Error(std::move(cause)));
}

// The text of the service's error record, its texts cut to what an error line can show.
std::string serviceErrorText(const Error& e) {
    // The cut affects the line alone; the record that is remembered keeps its full texts.
    const std::string description = util::shortened(e.Description);
    return e.Details ? fmt::format("{} (code: {}): {}", description, e.Code, util::shortened(*e.Details))
                     : fmt::format("{} (code: {})", description, e.Code);
}

// The first bytes of a document, enough to tell its kind, read from its start; the document
// stands at its start again after.
util::Result<std::string> headOf(util::TempFile& document) {
    // Room for 65536 bytes, then trimmed to what was read, so a shorter document gives a shorter
    // head and an empty one gives "".
    std::string head(std::size_t{64} << 10, '\0');
    std::FILE* f = document.file();
    head.resize(std::fread(head.data(), 1, head.size(), f));
    // A short read may be the end of the file or a failure; ferror tells them apart. The seek
    // undoes the reading, so later readers get the document from its first byte.
    if (std::ferror(f) || std::fseek(f, 0, SEEK_SET) != 0)
        return std::unexpected(util::systemError("read", document.path(), errno));
    return head;
}

// The whole of a document that shows JSON, when an answer in memory may be that large.
std::optional<std::string> recordIn(util::TempFile& document) {
    const auto size = util::platform::regularFileSize(document.file());
    // Too large or of unknown size gives nothing, and Rendering then goes by the document's kind
    // alone.
    if (!size || *size > http::kMaxAnswerInMemory) return std::nullopt;
    std::string bytes;
    // Reads on from the current position, so it counts on headOf having gone back to the start.
    const bool read = util::appendRest(bytes, document.file()) && std::fseek(document.file(), 0, SEEK_SET) == 0;
    return read ? std::optional(std::move(bytes)) : std::nullopt;
}

std::string unreadableAnswer(const std::optional<http::Response>& answer, const std::string& error) {
    // From status 300 up an error record was due, so the text quotes the status line; below that,
    // or without an answer, it just says that the answer could not be read.
    if (answer && answer->status >= 300)
        return "the service answered " + answer->statusLine + " with a body that is not an error record (" + error +
               ")";
    return "the service's answer could not be read (" + error + ")";
}

}  // namespace

// The line names only the code; the details, or a plainer account of them, stay on the error
// as its cause for the user who needs to know why.
util::Error BrisvalClient::set(ClientError code, std::string detail, std::string cause) {
    Error e;
    e.Code = static_cast<std::int32_t>(code);
    e.Description = std::string(Message(code));
    // Must come before detail is moved into the record, or the cause would be lost.
    if (cause.empty()) cause = detail;
    if (!detail.empty()) e.Details = std::move(detail);
    std::string text = fmt::format("{}: {}", e.Code, e.Description);
    return remember(std::move(e), std::move(text), std::move(cause));
}

// The record is copied for GetLastError and then moved into the returned error, so both report the
// same code and texts.
util::Error BrisvalClient::remember(Error record, std::string text, std::string cause) {
    error_ = std::make_shared<const Error>(record);
    return explained(std::move(text), std::move(cause)).carrying(std::move(record));
}

// Goes from the most to the least specific: the service's own record, an answer that could not be
// decoded, one that could not be kept, then a transport or other failure. The call must have gone
// through note first, since withWait uses the wait found there.
util::Error BrisvalClient::apiError(const util::Error& err, const std::optional<http::Response>& answer) {
    // Only a proxy answers 407; the body is the proxy's page, not the service's record.
    std::string refusal;
    if (answer && answer->proxy && answer->status == 407)
        refusal = http::explainProxyRefusal(*answer->proxy, answer->status, url_);
    if (const auto* generic = err.as<GenericOpenAPIError>()) {
        if (generic->model) {
            const Error& e = generic->model->Error;
            // A proxy's refusal takes precedence as the cause; the empty body is mentioned when
            // there is none.
            if (refusal.empty() && answer && empty(answer->body))
                refusal = "the service answered " + answer->statusLine + " with an empty body";
            return remember(e, serviceErrorText(e), withWait(std::move(refusal)));
        }
        if (!generic->error.empty())
            return set(ClientError::InvalidResponseFormat, generic->error,
                       withWait(refusal.empty() ? unreadableAnswer(answer, generic->error) : refusal));
    }
    // An answer this side could not keep: its cause alone says why.
    if (const auto* notKept = err.find<http::AnswerNotKept>()) {
        // Running out of memory is a failure on this side and gets the general code; other reasons
        // count against the answer's form.
        const bool memory = notKept->why == http::AnswerNotKept::Why::outOfMemory;
        return set(memory ? ClientError::Exception : ClientError::InvalidResponseFormat, err.message(),
                   notKept->cause);
    }
    const auto* transport = err.find<http::TransportFailure>();
    // Without a transport failure the cause is empty, and set then uses the message itself as the
    // cause.
    return set(ClientError::Exception, err.message(), transport ? transport->cause : std::string());
}

std::string BrisvalClient::withWait(std::string cause) const {
    // With 30 s noted, "x" becomes "x; the service asked to wait 30 s before trying again"; an
    // empty cause becomes the wait sentence alone.
    if (!retryAfter_) return cause;
    const std::string wait = fmt::format("the service asked to wait {} s before trying again", retryAfter_->count());
    return cause.empty() ? wait : cause + "; " + wait;
}

// Records how a call ended, for success and failure alike. It resets its fields first, and must
// run before the result is moved out and before apiError reads the wait. call.error is a status:
// it tests true when the call succeeded.
template <class T>
void BrisvalClient::note(const CallResult<T>& call) {
    ending_ = {};
    answerLost_ = false;
    retryAfter_.reset();
    contentType_ = call.response ? call.response->header("Content-Type") : std::string();
    const auto* transport = call.error ? nullptr : call.error.error().template find<http::TransportFailure>();
    // A transport that failed before the request began (no connection, tunnel or TLS session)
    // sent none of it.
    ending_.requestLeft = call.sent && !(transport && !transport->requestStarted);
    answerLost_ = transport != nullptr;
    if (call.response) ending_.status = call.response->status;
    // The header is read just for statuses that ask to wait; the current time is passed along for
    // a Retry-After given as a date.
    if (call.response && asksToWait(call.response->status))
        retryAfter_ = parseRetryAfter(call.response->header("Retry-After"), util::platform::now().unixSeconds);
    const auto* generic = call.error ? nullptr : call.error.error().template as<GenericOpenAPIError>();
    // An empty body stands for an empty record; only one with a code or a text is the service's.
    if (generic && generic->model)
        ending_.errorRecord = generic->model->Error.Code != 0 || !generic->model->Error.Description.empty();
}

template <class T>
util::Result<T> BrisvalClient::objectResult(CallResult<T> call) {
    note(call);
    if (!call.error) return std::unexpected(apiError(call.error.error(), call.response));
    // A call can succeed without a result: decode leaves the target unset for an empty body or a
    // JSON null. That is reported as a wrong answer format.
    if (!call.result) return std::unexpected(set(ClientError::InvalidResponseFormat, {}));
    return std::move(*call.result);
}

// Unlike objectResult, a success without a record gives false and no error. ending_.result stays
// unset in that case, which tells it apart from a false sent by the service.
template <class T>
util::Result<bool> BrisvalClient::flagResult(const CallResult<T>& call) {
    note(call);
    if (!call.error) return std::unexpected(apiError(call.error.error(), call.response));
    if (call.result) ending_.result = call.result->Result;
    return call.result && call.result->Result;
}

// The temporary file passes to the caller; a success without a file is an error, as in
// objectResult.
util::Result<util::TempFile> BrisvalClient::document(CallResult<util::TempFile> call) {
    note(call);
    if (!call.error) return std::unexpected(apiError(call.error.error(), call.response));
    if (!call.result) return std::unexpected(set(ClientError::InvalidResponseFormat, {}));
    return std::move(*call.result);
}

util::Status BrisvalClient::SetWebProxy(const std::string& proxyUrl) {
    clear();
    if (empty(proxyUrl)) return std::unexpected(set(ClientError::InvalidParameter, {}));
    // A refused address returns before the client is touched, so the previous proxy setting stays
    // in force.
    if (auto st = checkProxyUrl(proxyUrl); !st)
        return std::unexpected(set(ClientError::InvalidParameter, st.error().message()));
    auto& current = client_->GetConfig().HTTPClient;
    // A new client is built and swapped in, not changed in place, so another holder of the old
    // pointer keeps what it had. The stall limit is carried over, as the new client does not know
    // it.
    auto next = std::make_shared<http::HttpClient>(http::HttpClient::withProxy(proxyUrl));
    if (current) next->setStallLimit(current->stallLimit());
    current = std::move(next);
    return {};
}

void BrisvalClient::SetStallLimit(std::chrono::seconds limit) {
    auto& current = client_->GetConfig().HTTPClient;
    // Starts from a copy of the current client, or from a default one when none is set, and swaps
    // it in like SetWebProxy. The last error is left as it is.
    auto next = std::make_shared<http::HttpClient>(current ? *current : http::HttpClient());
    next->setStallLimit(limit);
    current = std::move(next);
}

util::Result<KsefInvoiceMetadataResponse> BrisvalClient::KsefInvoiceMetadata(
    const KsefInvoiceMetadataRequest& request) {
    clear();
    // The aggregate is filled with the record at once, so the missing-parameter check in the
    // service does not trigger.
    ApiKsefInvoiceMetadataRequest call{ctx(), invoice_.get(), request};
    return objectResult(call.Execute());
}

util::Result<util::TempFile> BrisvalClient::KsefInvoiceVisualize(const KsefInvoiceVisualizeRequest& request) {
    clear();
    ApiKsefInvoiceVisualizeRequest call{ctx(), invoice_.get(), request};
    return document(call.Execute());
}

util::Result<util::TempFile> BrisvalClient::KsefUpoVisualize(const KsefUpoVisualizeRequest& request) {
    clear();
    ApiKsefUpoVisualizeRequest call{ctx(), invoice_.get(), request};
    return document(call.Execute());
}

// Checks that a fetched document is what was asked for. Call it right after the fetch on the same
// object, since it reads the status and content type noted then. A failed answer is passed through
// unchanged.
util::Result<util::TempFile> BrisvalClient::Rendering(util::Result<util::TempFile> answer, std::string_view format) {
    if (!answer) return answer;
    // Formats other than "pdf" are treated as HTML.
    const std::string_view asked = format == "pdf" ? "a PDF" : "an HTML page";
    const int status = ending_.status.value_or(0);
    auto head = headOf(*answer);
    if (!head) return std::unexpected(set(ClientError::InvalidResponseFormat, head.error().message()));
    const DocumentKind shown = kindOfBytes(*head);
    // The whole document is read into memory just when its first bytes show JSON.
    const std::optional<std::string> json = shown == DocumentKind::json ? recordIn(*answer) : std::nullopt;
    if (json) {
        ErrorResult record;
        // A record with code 0 and no description says nothing, so JSON such as {} is not taken
        // for a service error and falls to the kind check below.
        if (record.UnmarshalJSON(*json) && (record.Error.Code != 0 || !record.Error.Description.empty())) {
            ending_.errorRecord = true;
            std::string text = serviceErrorText(record.Error);
            return std::unexpected(remember(
                std::move(record.Error), std::move(text),
                fmt::format("the service answered {} with its error record where {} was asked", status, asked)));
        }
    }
    // JSON is wrong for both formats and HTML is wrong for a PDF; other kinds, an unrecognised one
    // included, are let through.
    const auto wrong = [&](DocumentKind kind) {
        return kind == DocumentKind::json || (kind == DocumentKind::html && format == "pdf");
    };
    const DocumentKind named = kindOfType(contentType_);
    // Bytes and header are judged apart and either can refuse: with a PDF asked, unrecognised
    // bytes under an HTML content type are still turned down.
    if (!wrong(shown) && !wrong(named)) return answer;
    const std::string type = contentType_.empty() ? std::string("no Content-Type") : "Content-Type: " + contentType_;
    // Names the kind that caused the refusal, the one seen in the bytes if both are wrong.
    std::string cause = fmt::format("the service answered {} with {} ({}) where {} was asked", status,
                                    describedKind(wrong(shown) ? shown : named), type, asked);
    return std::unexpected(set(ClientError::InvalidResponseFormat, cause, cause));
}

util::Result<bool> BrisvalClient::BoxUploadInvoice(const BoxUploadInvoiceRequest& request) {
    clear();
    ApiBoxUploadInvoiceRequest call{ctx(), box_.get(), request};
    // The bool is the service's own verdict; false is a valid answer and not an error.
    return flagResult(call.Execute());
}

util::Result<BoxUploadInvoiceStatusResponse> BrisvalClient::BoxUploadInvoiceStatus(const std::string& uploadId) {
    clear();
    // Refused before sending, since a blank id would leave the path's last part without a value.
    if (empty(uploadId)) return std::unexpected(set(ClientError::InvalidParameter, {}));
    return objectResult(box_->BoxUploadInvoiceStatus(ctx(), uploadId).Execute());
}

util::Result<bool> BrisvalClient::BoxUploadBatchFile(const BoxUploadBatchRequest& request, const std::string& zipPath) {
    clear();
    if (empty(zipPath)) return std::unexpected(set(ClientError::InvalidParameter, {}));
    auto opened = util::platform::openForRead(zipPath);
    // A file that cannot be opened counts as a bad argument, with the system's reason as detail.
    if (!opened) return std::unexpected(set(ClientError::InvalidParameter, opened.error().message()));
    // Owns the handle until the function returns and closes it on the way out; OpenFile below
    // merely borrows it, so this must outlive the call.
    const util::FilePtr file = std::move(*opened);
    // Starts with both parts unset and lets the copying setters fill them; the path as given
    // becomes the file name of the form part.
    const auto call = ApiBoxUploadBatchRequest{ctx(), box_.get(), std::nullopt, std::nullopt}.Request(request).File(
        OpenFile{file.get(), zipPath});
    return flagResult(call.Execute());
}

util::Result<BoxUploadBatchStatusResponse> BrisvalClient::BoxUploadBatchStatus(const std::string& uploadId) {
    clear();
    if (empty(uploadId)) return std::unexpected(set(ClientError::InvalidParameter, {}));
    return objectResult(box_->BoxUploadBatchStatus(ctx(), uploadId).Execute());
}

util::Result<bool> BrisvalClient::BoxDownloadInvoices(const BoxDownloadInvoicesRequest& request) {
    clear();
    ApiBoxDownloadInvoicesRequest call{ctx(), box_.get(), request};
    return flagResult(call.Execute());
}

util::Result<util::TempFile> BrisvalClient::BoxDownloadInvoicesResult(const std::string& downloadId) {
    clear();
    if (empty(downloadId)) return std::unexpected(set(ClientError::InvalidParameter, {}));
    // The id goes straight into the request; on success the caller owns the fetched file.
    return document(box_->BoxDownloadInvoicesResult(ctx(), downloadId).Execute());
}

}  // namespace client
