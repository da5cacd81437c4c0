/*
 * Decides whether a URL may be a destination: a scheme from the secure list may go to any host,
 * the plain one only to this machine, and any other is refused. checkDestination gets scheme and
 * host from destinationOf, which leaves the parsing to libcurl. A host is judged by its text
 * alone; no name is looked up.
 */
#include "notify/destination.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/http/curl_handle.hpp"
#include "util/ascii.hpp"

namespace notify {

namespace {

std::string part(CURLU* u, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, 0) != CURLUE_OK) return {};
    // libcurl allocated the text, so owned holds it while the returned copy is made.
    const client::http::CurlString owned(text);
    return owned.get();
}

bool isIpv4Loopback(std::string_view host) {
    // Four numbers from 0 to 255, the first 127.
    int numbers = 0;
    std::size_t at = 0;
    // The bound includes the size itself, so "127.0.0." yields an empty last part and is refused.
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        const std::string_view n = host.substr(at, dot - at);
        if (n.empty() || n.size() > 3 || !std::ranges::all_of(n, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (std::stoi(std::string(n)) > 255 || (numbers == 0 && n != "127")) return false;
        ++numbers;
        at = dot + 1;
    }
    return numbers == 4;
}

}  // namespace

util::Result<Destination> destinationOf(const std::string& url) {
    const client::http::UrlPtr u(curl_url());
    // The flag lets libcurl accept schemes it does not support, leaving that choice to
    // checkDestination.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return util::failure(fmt::format("{}: not a URL", url));
    // Lower-cased because the later comparisons are exact.
    Destination d{util::lowerAscii(part(u.get(), CURLUPART_SCHEME)), util::lowerAscii(part(u.get(), CURLUPART_HOST))};
    if (d.host.empty()) return util::failure(fmt::format("{}: not a URL", url));
    return d;
}

bool isLoopbackHost(std::string_view host) {
    return host == "localhost" || host == "[::1]" || host == "::1" || isIpv4Loopback(host);
}

util::Status checkDestination(const std::string& url, std::span<const std::string_view> secure,
                              std::string_view plain) {
    auto d = destinationOf(url);
    if (!d) return std::unexpected(d.error());
    if (std::ranges::find(secure, d->scheme) != secure.end()) return {};
    if (d->scheme != plain) return util::failure(fmt::format("{}: use {}", url, fmt::join(secure, " or ")));
    if (isLoopbackHost(d->host)) return {};
    return util::failure(fmt::format("{}: a plain {} connection goes only to this machine (localhost); use {}", url,
                                     plain, fmt::join(secure, " or ")));
}

}  // namespace notify
