/*
 * Carries one service operation from its address to its answer. exchange does the shared work: it
 * resolves the server address, fills in the path, chooses the headers, then prepares and sends the
 * request, and leaves a body below status 300 undecoded. The document variant wraps it with a
 * temporary file, while executeOperation in the header decodes the body itself. Address, status
 * and decoding failures become errors with a GenericOpenAPIError payload; those from preparing or
 * sending pass through unchanged.
 */
#include "client/operation.hpp"

#include "client/url_encoding.hpp"
#include "util/ascii.hpp"

namespace client {
namespace {

// The service's error record has neither a title nor a detail field: the status line alone.
std::string formatErrorMessage(std::string_view status) {
    return std::string(util::trimSpace(status));
}

util::Error openApiError(std::string body, std::string text, std::optional<ErrorResult> model = std::nullopt) {
    // Copied first because text is moved into the payload within the same call, where argument
    // evaluation order is unspecified.
    const std::string message = text;
    return util::Error::withPayload(message, GenericOpenAPIError{std::move(body), std::move(text), std::move(model)});
}

// The error of an answer with a status of 300 or more.
util::Error errorAnswer(const APIClient& client, const http::Response& answer) {
    std::optional<ErrorResult> model;
    // If the error record does not decode, the decoder's message takes the place of the status
    // line; the raw body is kept either way.
    if (auto st = client.decode(model, answer.body, answer.header("Content-Type")); !st)
        return openApiError(answer.body, st.error().message());
    // An empty body decodes to an empty record.
    return openApiError(answer.body, formatErrorMessage(answer.statusLine), model.value_or(ErrorResult{}));
}

// Replaces every occurrence of each placeholder with its escaped value: "/a/{id}" with id "x/y"
// gives "/a/x%2Fy", so a value cannot add a path step. A placeholder without a value stays in the
// path.
std::string fillPath(std::string path, const PathParams& pathParams) {
    for (const auto& [name, value] : pathParams) {
        const std::string placeholder = "{" + name + "}";
        const std::string escaped = escapePathSegment(value);
        for (auto at = path.find(placeholder); at != std::string::npos;
             at = path.find(placeholder, at + escaped.size())) {
            path.replace(at, placeholder.size(), escaped);
        }
    }
    return path;
}

}  // namespace

std::string selectHeaderContentType(const std::vector<std::string_view>& contentTypes) {
    if (contentTypes.empty()) return {};
    for (const auto ct : contentTypes) {
        // Matches in any letter case, but returns this lower-case spelling.
        if (util::equalNoCase(ct, "application/json")) return "application/json";
    }
    return std::string(contentTypes.front());
}

std::string selectHeaderAccept(const std::vector<std::string_view>& accepts) {
    std::string out;
    for (const auto a : accepts) {
        if (!out.empty()) out += ",";
        out += a;
    }
    return out;
}

Exchange exchange(APIClient& client, const Context* ctx, const OperationSpec& op, const PathParams& pathParams,
                  const PostBody* body, const std::vector<formFile>& files, HeaderParams headerParams,
                  util::TempFile* document) {
    auto base = client.GetConfig().ServerURLWithContext(ctx, std::string(op.key));
    if (!base) return {std::nullopt, std::unexpected(openApiError({}, base.error().message())), false};
    const std::string path = fillPath(*base + std::string(op.path), pathParams);
    // Overwrites a Content-Type the caller passed; an operation that names no types leaves the
    // caller's in place.
    if (auto ct = selectHeaderContentType(op.contentTypes); !ct.empty()) headerParams["Content-Type"] = ct;
    if (auto accept = selectHeaderAccept(op.accepts); !accept.empty()) headerParams["Accept"] = accept;
    auto request =
        client.prepareRequest(ctx, path, std::string(op.method), body, std::move(headerParams), {}, {}, files);
    if (!request) return {std::nullopt, std::unexpected(request.error()), false};
    auto response = client.callAPI(*request, document);
    // From here on sent is true even without an answer, since the request may already have gone
    // out.
    if (!response) return {std::nullopt, std::unexpected(response.error()), true};
    if (response->status < 300) return {std::move(*response), {}, true};
    // Built before the response is moved out, because it reads the body, header and status line.
    util::Error error = errorAnswer(client, *response);
    return {std::move(*response), std::unexpected(std::move(error)), true};
}

CallResult<util::TempFile> executeDocumentOperation(APIClient& client, const Context* ctx, const OperationSpec& op,
                                                    const PathParams& pathParams, const PostBody* body) {
    CallResult<util::TempFile> out;
    auto document = util::createTempFile("HttpClientFile");
    if (!document) {
        out.error = std::unexpected(undecodableAnswer({}, document.error()));
        return out;
    }
    auto sent = exchange(client, ctx, op, pathParams, body, {}, {}, &*document);
    out.response = std::move(sent.response);
    out.error = std::move(sent.error);
    out.sent = sent.sent;
    // A true error status means success here; the file is handed over only if body bytes reached
    // it.
    if (out.error && out.response && out.response->documentSize > 0) out.result = std::move(*document);
    return out;
}

util::Error undecodableAnswer(const std::string& body, const util::Error& cause) {
    return openApiError(body, cause.message());
}

}  // namespace client
