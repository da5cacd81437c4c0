/*
 * Picks a content type for a body and produces the bytes to send under it. Bytes and texts go out
 * unchanged whatever the type, while a record is serialised only when the type is JSON.
 */
#include "client/request_body.hpp"

#include <fmt/format.h>

#include "client/configuration.hpp"
#include "client/content_sniffing.hpp"

namespace client {

std::string detectContentType(const PostBody& body) {
    switch (body.kind) {
        case PostBody::Kind::Record: return "application/json; charset=utf-8";
        case PostBody::Kind::Text: return "text/plain; charset=utf-8";
        case PostBody::Kind::Bytes: break;
    }
    return sniffContentType(body.bytes);
}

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
    // Catches a record under a type that is neither JSON nor XML, and also an empty text or byte
    // body.
    if (out.empty()) return util::failure(fmt::format("invalid body type {}\n", contentType));
    return out;
}

}  // namespace client
