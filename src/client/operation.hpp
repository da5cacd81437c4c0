#pragma once
// The one sequence of every service operation: resolve the address, build and send the
// request, read the answer, and decode it into the operation's result, or into the service's
// error record for a status of 300 or more.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/api_client.hpp"
#include "client/generic_openapi_error.hpp"
#include "util/error.hpp"

namespace client {

// What distinguishes one service operation from another.
struct OperationSpec {
    std::string_view key;  // "BoxAPIService.BoxUploadInvoice"
    std::string_view method;
    std::string_view path;  // with "{name}" placeholders
    std::vector<std::string_view> contentTypes;
    std::vector<std::string_view> accepts;
};

// Values of the path's placeholders, by name.
using PathParams = std::vector<std::pair<std::string, std::string>>;

// What an operation gives back: its result (possibly none), the answer when one came, the
// error, and whether the request was handed to the transport (false when it could not be
// built, so nothing of it left this machine).
template <class T>
struct CallResult {
    std::optional<T> result;
    std::optional<http::Response> response;
    util::Status error;
    bool sent = false;
};

// JSON when the operation takes it, else its first type; empty when it names none.
std::string selectHeaderContentType(const std::vector<std::string_view>& contentTypes);
// Every type the operation accepts, comma-separated.
std::string selectHeaderAccept(const std::vector<std::string_view>& accepts);

// What an operation called without a parameter it requires gives back.
template <class T>
CallResult<T> missingParameter(const char* name) {
    CallResult<T> out;
    out.error = std::unexpected(util::Error(std::string(name) + " is required and must be specified"));
    return out;
}

// An operation's exchange before its result is decoded: the answer when one came, and the
// error. A status of 300 or more is an error carrying a GenericOpenAPIError with the answer's
// error record.
struct Exchange {
    std::optional<http::Response> response;
    util::Status error;
    bool sent = false;
};
// A successful answer's body goes to document as it arrives when one is given.
Exchange exchange(APIClient& client, const Context* ctx, const OperationSpec& op, const PathParams& pathParams,
                  const PostBody* body, const std::vector<formFile>& files, HeaderParams headerParams,
                  util::TempFile* document = nullptr);
// The error of a successful answer whose body did not decode.
util::Error undecodableAnswer(const std::string& body, const util::Error& cause);

// A document: the body of a successful answer streams into a new temporary file ("HttpClientFile"
// and a random number, its owner's only) as it arrives, and that file, positioned at its start,
// is the result; an empty body is none. A file that cannot be made fails the call before it
// sends anything.
CallResult<util::TempFile> executeDocumentOperation(APIClient& client, const Context* ctx, const OperationSpec& op,
                                                    const PathParams& pathParams, const PostBody* body);

template <class T>
CallResult<T> executeOperation(APIClient& client, const Context* ctx, const OperationSpec& op,
                               const PathParams& pathParams, const PostBody* body, const std::vector<formFile>& files,
                               HeaderParams headerParams = {}) {
    auto sent = exchange(client, ctx, op, pathParams, body, files, std::move(headerParams));
    CallResult<T> out{std::nullopt, std::move(sent.response), std::move(sent.error), sent.sent};
    if (!out.error || !out.response) return out;
    const http::Response& answer = *out.response;
    if (auto st = client.decode(out.result, answer.body, answer.header("Content-Type")); !st)
        out.error = std::unexpected(undecodableAnswer(answer.body, st.error()));
    return out;
}

}  // namespace client
