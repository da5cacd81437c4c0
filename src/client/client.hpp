#pragma once
// The request pipeline that every service operation shares: building a request (headers,
// query, body, multipart form, authorization), sending it, and decoding the answer into a
// record, a text or a temporary file.
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/configuration.hpp"
#include "client/generic_openapi_error.hpp"
#include "client/http/http_client.hpp"
#include "client/record.hpp"
#include "util/error.hpp"
#include "util/temp_file.hpp"

namespace client {

class BoxAPIService;
class InvoiceAPIService;

// One file part of a multipart body. The content is fileBytes, or, when source is set, the
// rest of that open file, read while the request travels (a pipe is read in beforehand).
struct formFile {
    std::string fileBytes;
    std::string fileName;      // path or name; empty: the part has no file name
    std::string formFileName;  // the form field name
    std::string contentType;   // empty: the part has no Content-Type header
    std::FILE* source = nullptr;
};

// A request body: bytes, a text, or a record that writes itself as JSON.
struct PostBody {
    enum class Kind { Bytes, Text, Record };
    Kind kind = Kind::Bytes;
    std::string bytes;
    std::function<util::Result<std::string>()> marshal;

    template <record::Record R>
    static PostBody ofRecord(const R& r) {
        return {Kind::Record, {}, [&r] { return r.MarshalJSON(); }};
    }
};

using HeaderParams = std::map<std::string, std::string>;
using QueryParams = std::map<std::string, std::vector<std::string>>;
using FormParams = std::map<std::string, std::vector<std::string>>;

// A request ready to send; the body lives here.
struct PreparedRequest {
    std::string method;
    std::string url;
    http::Headers headers;
    std::optional<http::Body> body;
};

// The three things an operation gives back: its result (possibly none), the answer when one
// came, and the error.
template <class T>
struct Outcome {
    std::optional<T> result;
    std::optional<http::Response> response;
    util::Status error;
};

// Appends the rest of an open file to out, sized up front from the file's length.
util::Status appendRest(std::string& out, std::FILE* f);
std::string selectHeaderContentType(const std::vector<std::string_view>& contentTypes);
std::string selectHeaderAccept(const std::vector<std::string_view>& accepts);
std::string detectContentType(const PostBody& body);
util::Result<std::string> setBody(const PostBody& body, const std::string& contentType);
std::string formatErrorMessage(std::string_view status, const ErrorResult& model);
util::Error reportError(std::string message);

// The outcome of an operation called without a parameter it requires.
template <class T>
Outcome<T> missingParameter(const char* name) {
    Outcome<T> out;
    out.error = std::unexpected(reportError(std::string(name) + " is required and must be specified"));
    return out;
}

// One URL path segment: every byte but letters, digits and - . _ ~ $ & + : = @ is
// percent-encoded; "." and ".." are encoded too, so they stay a name and not a step.
std::string escapePathSegment(std::string_view segment);
// The request's text of a query: names in ascending order, brackets in names kept literal.
std::string encodeQuery(const QueryParams& params);
// Content-Disposition parameter value: backslash before '"' and '\', CR and LF as %0D and %0A.
std::string escapeDispositionValue(std::string_view value);

class APIClient {
public:
    // Takes the configuration; without an HTTP client it gets the default one.
    explicit APIClient(Configuration cfg);
    ~APIClient();
    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    Configuration& GetConfig() { return cfg_; }
    const Configuration& GetConfig() const { return cfg_; }

    BoxAPIService& BoxAPI() { return *box_; }
    InvoiceAPIService& InvoiceAPI() { return *invoice_; }

    util::Result<PreparedRequest> prepareRequest(const Context* ctx, const std::string& path, const std::string& method,
                                                 const PostBody* body, HeaderParams headerParams,
                                                 const QueryParams& queryParams, const FormParams& formParams,
                                                 const std::vector<formFile>& files) const;
    util::Result<http::Response> callAPI(const PreparedRequest& request) const;

    // Decoding an answer body into the target; an empty body leaves the target as it was.
    util::Status decode(std::string& target, const std::string& body, const std::string& contentType) const;
    util::Status decode(std::optional<util::TempFile>& target, const std::string& body, const std::string& contentType) const;
    template <record::Record R>
    util::Status decode(std::optional<R>& target, const std::string& body, const std::string& contentType) const {
        auto kind = bodyKind(body, contentType);
        if (!kind) return std::unexpected(kind.error());
        if (*kind == BodyKind::Empty) return {};
        if (*kind == BodyKind::Xml) return util::failure("xml: records of this service have no XML form");
        // Parsed once: a page of metadata is large.
        auto value = record::parse(body);
        if (!value) return std::unexpected(value.error());
        if (value->is_null()) return {};
        R r{};
        if (auto st = record::fromObject(r, *value, {}); !st) return st;
        target = std::move(r);
        return {};
    }

private:
    enum class BodyKind { Empty, Xml, Json };
    static util::Result<BodyKind> bodyKind(const std::string& body, const std::string& contentType);

    Configuration cfg_;
    std::unique_ptr<BoxAPIService> box_;
    std::unique_ptr<InvoiceAPIService> invoice_;
};

// What distinguishes one service operation from another.
struct OperationSpec {
    std::string_view key;  // "BoxAPIService.BoxUploadInvoice"
    std::string_view method;
    std::string_view path;  // with "{name}" placeholders
    std::vector<std::string_view> contentTypes;
    std::vector<std::string_view> accepts;
};

// The one sequence of every operation: resolve the address, build and send the request,
// read the answer, and decode it into T, or into an ErrorResult for a status of 300 or more.
template <class T>
Outcome<T> executeOperation(APIClient& client, const Context* ctx, const OperationSpec& op,
                            const std::vector<std::pair<std::string, std::string>>& pathParams, const PostBody* body,
                            const std::vector<formFile>& files, HeaderParams headerParams = {}) {
    Outcome<T> out;
    auto base = client.GetConfig().ServerURLWithContext(ctx, std::string(op.key));
    if (!base) {
        const auto text = base.error().message();
        out.error = std::unexpected(util::Error::withPayload(text, GenericOpenAPIError{{}, text, std::nullopt}));
        return out;
    }
    std::string path = *base + std::string(op.path);
    for (const auto& [name, value] : pathParams) {
        const std::string placeholder = "{" + name + "}";
        const std::string escaped = escapePathSegment(value);
        for (auto at = path.find(placeholder); at != std::string::npos; at = path.find(placeholder, at + escaped.size())) {
            path.replace(at, placeholder.size(), escaped);
        }
    }
    if (auto ct = selectHeaderContentType(op.contentTypes); !ct.empty()) headerParams["Content-Type"] = ct;
    if (auto accept = selectHeaderAccept(op.accepts); !accept.empty()) headerParams["Accept"] = accept;
    auto request = client.prepareRequest(ctx, path, std::string(op.method), body, std::move(headerParams), {}, {}, files);
    if (!request) {
        out.error = std::unexpected(request.error());
        return out;
    }
    auto response = client.callAPI(*request);
    if (!response) {
        out.error = std::unexpected(response.error());
        return out;
    }
    out.response = std::move(*response);
    const http::Response& answer = *out.response;
    const std::string contentType = answer.header("Content-Type");
    if (answer.status >= 300) {
        GenericOpenAPIError e{answer.body, answer.statusLine, std::nullopt};
        std::optional<ErrorResult> model;
        if (auto st = client.decode(model, answer.body, contentType); !st) {
            e.error = st.error().message();
        } else {
            // An empty body decodes to an empty record.
            e.model = model.value_or(ErrorResult{});
            e.error = formatErrorMessage(answer.statusLine, *e.model);
        }
        const auto text = e.error;
        out.error = std::unexpected(util::Error::withPayload(text, std::move(e)));
        return out;
    }
    if (auto st = client.decode(out.result, answer.body, contentType); !st) {
        const auto text = st.error().message();
        out.error = std::unexpected(util::Error::withPayload(text, GenericOpenAPIError{answer.body, text, std::nullopt}));
    }
    return out;
}

}  // namespace client
