/*
 * Replaces the host and scheme of an address where new ones are given and merges extra parameters
 * into its query. libcurl takes the address apart and puts it together again, but the query is
 * decoded, merged and encoded here. The old query must be read before it is cleared, and the new
 * one is attached to the finished text. Any step that fails ends the work with a "parse url"
 * error.
 */
#include "client/url_rebuild.hpp"

#include <memory>
#include <string_view>

#include <curl/curl.h>
#include <fmt/format.h>

#include "client/http/curl_handle.hpp"

namespace client {
namespace {

util::Status urlStatus(CURLUcode rc, std::string_view what) {
    if (rc == CURLUE_OK) return {};
    return util::failure(fmt::format("parse url: {}: {}", what, curl_url_strerror(rc)));
}

util::Status setHost(CURLU* url, const std::string& configured) {
    // The last colon starts a port unless a closing bracket follows it: "[::1]:8080" splits into
    // "[::1]" and "8080", while "[::1]" stays whole.
    const auto colon = configured.rfind(':');
    const bool withPort = colon != std::string::npos && configured.find(']', colon) == std::string::npos;
    const std::string host = withPort ? configured.substr(0, colon) : configured;
    if (auto st = urlStatus(curl_url_set(url, CURLUPART_HOST, host.c_str(), 0), "host"); !st) return st;
    // Null removes any port the address had, so a configured host without a port does not inherit
    // the old one.
    const char* port = withPort ? configured.c_str() + colon + 1 : nullptr;
    return urlStatus(curl_url_set(url, CURLUPART_PORT, port, 0), "port");
}

// The address's own query, decoded into names and values.
util::Result<QueryParams> ownQuery(CURLU* url) {
    QueryParams all;
    char* rawQuery = nullptr;
    // An address without a query makes this call fail, which simply means no parameters.
    if (curl_url_get(url, CURLUPART_QUERY, &rawQuery, 0) != CURLUE_OK || rawQuery == nullptr) return all;
    // Holds the string for the whole function, since q and pair are views into it.
    const http::CurlString owned(rawQuery);
    std::string_view q(rawQuery);
    while (!q.empty()) {
        const auto amp = q.find('&');
        const auto pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first '=' separates: "a=b=c" gives "a" and "b=c". Without one the value is
        // empty, and "a" is later written as "a=".
        const auto eq = pair.find('=');
        int nameLen = 0, valueLen = 0;
        const std::string rawName(pair.substr(0, eq));
        const std::string rawValue(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        const http::CurlString name(
            curl_easy_unescape(nullptr, rawName.c_str(), static_cast<int>(rawName.size()), &nameLen));
        const http::CurlString value(
            curl_easy_unescape(nullptr, rawValue.c_str(), static_cast<int>(rawValue.size()), &valueLen));
        if (!name || !value) return util::failure("parse url: invalid query");
        // Built from the reported lengths because a decoded "%00" would otherwise cut the text
        // short.
        all[std::string(name.get(), static_cast<std::size_t>(nameLen))].emplace_back(
            value.get(), static_cast<std::size_t>(valueLen));
    }
    return all;
}

}  // namespace

util::Result<std::string> rebuildUrl(const std::string& address, const std::string& host, const std::string& scheme,
                                     const QueryParams& params) {
    http::UrlPtr url(curl_url());
    if (!url) return util::failure("parse url: out of memory");
    // These flags let libcurl accept schemes it does not support itself and keep "." and ".."
    // steps in the path as written.
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
    if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_URL, address.c_str(), flags), "address"); !st) {
        return std::unexpected(st.error());
    }
    if (!host.empty()) {
        if (auto st = setHost(url.get(), host); !st) return std::unexpected(st.error());
    }
    if (!scheme.empty()) {
        if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_SCHEME, scheme.c_str(), flags), "scheme"); !st) {
            return std::unexpected(st.error());
        }
    }
    auto all = ownQuery(url.get());
    if (!all) return std::unexpected(all.error());
    for (const auto& [name, values] : params) {
        // Given values are added after the address's own: "?a=1" with a=2 gives "a=1&a=2".
        auto& slot = (*all)[name];
        slot.insert(slot.end(), values.begin(), values.end());
    }
    // Cleared so that the text read back below does not carry the old query next to the merged
    // one.
    if (auto st = urlStatus(curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0), "query"); !st)
        return std::unexpected(st.error());
    char* text = nullptr;
    if (auto st = urlStatus(curl_url_get(url.get(), CURLUPART_URL, &text, 0), "address"); !st)
        return std::unexpected(st.error());
    const http::CurlString owned(text);
    // The query is appended as encoded here; libcurl would rewrite its escapes.
    const std::string query = encodeQuery(*all);
    return query.empty() ? std::string(text) : std::string(text) + "?" + query;
}

}  // namespace client
