#pragma once
// The client that every service operation goes through: it builds a request (headers, query,
// body, multipart form, authorization), sends it with the configured HTTP client, and decodes
// an answer into a record, a text or a temporary file.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/configuration.hpp"
#include "client/http/http_client.hpp"
#include "client/multipart.hpp"
#include "client/prepared_request.hpp"
#include "client/request_body.hpp"
#include "client/url_encoding.hpp"
#include "record/record.hpp"
#include "util/error.hpp"
#include "util/temp_file.hpp"

namespace client {

using HeaderParams = std::map<std::string, std::string>;

class APIClient {
public:
    // Takes the configuration; without an HTTP client it gets the default one.
    explicit APIClient(Configuration cfg);
    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    Configuration& GetConfig() { return cfg_; }
    const Configuration& GetConfig() const { return cfg_; }

    util::Result<PreparedRequest> prepareRequest(const Context* ctx, const std::string& path, const std::string& method,
                                                 const PostBody* body, HeaderParams headerParams,
                                                 const QueryParams& queryParams, const FormParams& formParams,
                                                 const std::vector<formFile>& files) const;
    // A successful answer's body goes to document as it arrives when one is given.
    util::Result<http::Response> callAPI(const PreparedRequest& request, util::TempFile* document = nullptr) const;

    // Decoding an answer body into the target; an empty body leaves the target as it was.
    util::Status decode(std::string& target, const std::string& body, const std::string& contentType) const;
    template <record::Record R>
    util::Status decode(std::optional<R>& target, const std::string& body, const std::string& contentType) const {
        auto kind = bodyKind(body, contentType);
        if (!kind) return std::unexpected(kind.error());
        if (*kind == BodyKind::Empty) return {};
        if (*kind == BodyKind::Xml) return util::failure("xml: records of this service have no XML form");
        // Parsed once: a page of metadata is large.
        auto document = record::parse(body, record::Mode::Strict, body.capacity() - body.size());
        if (!document) return std::unexpected(document.error());
        if (document->root().is_null()) return {};
        R r{};
        if (auto st = record::fromObject(r, document->root(), {}); !st) return st;
        target = std::move(r);
        return {};
    }

private:
    enum class BodyKind { Empty, Xml, Json };
    static util::Result<BodyKind> bodyKind(const std::string& body, const std::string& contentType);

    Configuration cfg_;
};

}  // namespace client
