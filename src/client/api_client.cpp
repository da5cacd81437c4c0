/*
 * Builds, sends and decodes the exchanges of the service operations. prepareRequest turns
 * parameters into a complete request, callAPI hands that to the configured HTTP client, and decode
 * reads the answer's body. The configuration is the shared state: both steps read it anew on a
 * call, so a replaced HTTP client or a new default header counts from the next call on.
 */
#include "client/api_client.hpp"

#include <iostream>

#include "client/debug_log.hpp"
#include "client/url_rebuild.hpp"
#include "util/base64.hpp"

namespace client {

// An answer announced by its length is parsed where it stands.
static_assert(http::kBodySpare >= record::kPadding);

// The argument has been moved from by the time the body runs, so the default client is filled in
// on the member.
APIClient::APIClient(Configuration cfg) : cfg_(std::move(cfg)) {
    if (!cfg_.HTTPClient) cfg_.HTTPClient = std::make_shared<http::HttpClient>();
}

util::Result<PreparedRequest> APIClient::prepareRequest(const Context* ctx, const std::string& path,
                                                        const std::string& method, const PostBody* body,
                                                        HeaderParams headerParams, const QueryParams& queryParams,
                                                        const FormParams& formParams,
                                                        const std::vector<formFile>& files) const {
    PreparedRequest request;
    request.method = method;
    if (body != nullptr) {
        // The reference points into the header map: a detected type is stored there and sent as a
        // header, while a type the caller gave is kept.
        std::string& contentType = headerParams["Content-Type"];
        if (contentType.empty()) contentType = detectContentType(*body);
        auto bytes = setBody(*body, contentType);
        if (!bytes) return std::unexpected(bytes.error());
        request.body = http::Body(std::move(*bytes));
    }
    // Copied before the multipart branch rewrites the header, so the form test further down still
    // sees the caller's type. The contains test keeps a request without a type from gaining an
    // empty header.
    const std::string contentType =
        headerParams.contains("Content-Type") ? headerParams["Content-Type"] : std::string();
    // Files force a multipart form whatever the type says; plain form parameters need the
    // multipart type for it.
    if ((contentType.starts_with("multipart/form-data") && !formParams.empty()) || !files.empty()) {
        if (request.body) return util::failure("Cannot specify postBody and multipart form at the same time.");
        const std::string boundary = randomBoundary();
        auto multipart = multipartBody(formParams, files, boundary);
        if (!multipart) return std::unexpected(multipart.error());
        // The boundary must be the very string used to build the body, or the receiver cannot
        // split the parts.
        headerParams["Content-Type"] = "multipart/form-data; boundary=" + boundary;
        headerParams["Content-Length"] = std::to_string(multipart->size());
        request.body = std::move(*multipart);
    }
    if (contentType.starts_with("application/x-www-form-urlencoded") && !formParams.empty()) {
        if (request.body)
            return util::failure("Cannot specify postBody and x-www-form-urlencoded form at the same time.");
        request.body = http::Body(encodeQuery(formParams));
        headerParams["Content-Length"] = std::to_string(request.body->size());
    }
    auto url = rebuildUrl(path, cfg_.Host, cfg_.Scheme, queryParams);
    if (!url) return std::unexpected(url.error());
    request.url = std::move(*url);
    // headerParams is this call's own copy, so its values can be moved out; the names are constant
    // map keys and are copied.
    for (auto& [name, value] : headerParams) request.headers.emplace_back(name, std::move(value));
    request.headers.emplace_back("User-Agent", cfg_.UserAgent);
    if (ctx != nullptr) {
        if (auto it = ctx->find(ContextBasicAuth); it != ctx->end()) {
            // The pointer form of any_cast gives null for a value of another type, so such an
            // entry adds no header instead of throwing.
            if (const auto* auth = std::any_cast<BasicAuth>(&it->second)) {
                // User "id" with password "key" gives "Basic aWQ6a2V5".
                request.headers.emplace_back("Authorization",
                                             "Basic " + util::base64Encode(auth->UserName + ":" + auth->Password));
            }
        }
    }
    for (const auto& [name, value] : cfg_.DefaultHeader) request.headers.emplace_back(name, value);
    return request;
}

util::Result<http::Response> APIClient::callAPI(const PreparedRequest& request, util::TempFile* document) const {
    if (cfg_.Debug) {
        // Rendered before sending, so a request that cannot be rendered ends the call here when
        // Debug is on.
        auto rendered = renderForLog(request);
        if (!rendered) return std::unexpected(rendered.error());
        std::clog << "\n" << *rendered << "\n";
    }
    // Holds pointers to the request's body and to the document, so both must live until send
    // returns.
    http::Request wire{request.method, request.url, request.headers, request.body ? &*request.body : nullptr,
                       document};
    auto response = cfg_.HTTPClient->send(wire);
    if (response && cfg_.Debug) std::clog << "\n" << renderForLog(*response) << "\n";
    return response;
}

// The empty test comes first, so an empty body needs no known content type; a filled one that is
// neither XML nor JSON is an error.
util::Result<APIClient::BodyKind> APIClient::bodyKind(const std::string& body, const std::string& contentType) {
    if (body.empty()) return BodyKind::Empty;
    if (xmlContentPattern(contentType)) return BodyKind::Xml;
    if (jsonContentPattern(contentType)) return BodyKind::Json;
    return util::failure("undefined response type");
}

// Takes the bytes as they are, whatever the content type.
util::Status APIClient::decode(std::string& target, const std::string& body, const std::string&) const {
    if (!body.empty()) target = body;
    return {};
}

}  // namespace client
