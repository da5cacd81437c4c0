/*
 * Escapes text for a path segment or a query through one shared byte loop; the callers differ in
 * which bytes they keep and in whether a space becomes a plus.
 */
#include "client/url_encoding.hpp"

#include <cctype>

namespace client {
namespace {

// Percent-encodes every byte for which keep is false.
template <class Keep>
std::string percentEncode(std::string_view text, Keep keep, bool spaceAsPlus = false) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because isalnum is undefined for negative values and the shift below needs an
        // index from 0 to 15.
        const auto b = static_cast<unsigned char>(c);
        if (keep(b)) {
            out.push_back(c);
        } else if (spaceAsPlus && b == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // High half first: '/' is 0x2F, giving 2 and then F, so "%2F".
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

bool unreserved(unsigned char b) { return std::isalnum(b) != 0 || b == '-' || b == '.' || b == '_' || b == '~'; }

std::string queryEscape(std::string_view text) { return percentEncode(text, unreserved, true); }

}  // namespace

std::string escapePathSegment(std::string_view segment) {
    if (segment == ".") return "%2E";
    if (segment == "..") return "%2E%2E";
    return percentEncode(segment, [](unsigned char b) {
        return unreserved(b) || b == '$' || b == '&' || b == '+' || b == ':' || b == '=' || b == '@';
    });
}

std::string encodeQuery(const QueryParams& params) {
    std::string out;
    for (const auto& [name, values] : params) {
        // A name that already contains the text "%5B" is escaped to "%255B", which the searches
        // below do not match, so only real brackets are restored.
        std::string key = queryEscape(name);
        // Square brackets travel literally in names; values keep them escaped.
        for (auto at = key.find("%5B"); at != std::string::npos; at = key.find("%5B", at)) key.replace(at, 3, "[");
        for (auto at = key.find("%5D"); at != std::string::npos; at = key.find("%5D", at)) key.replace(at, 3, "]");
        // A name with no values adds nothing; one with several is repeated, as in "a=1&a=2".
        for (const auto& v : values) {
            if (!out.empty()) out += "&";
            out += key + "=" + queryEscape(v);
        }
    }
    return out;
}

}  // namespace client
