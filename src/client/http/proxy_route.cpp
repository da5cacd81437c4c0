#include "client/http/proxy_route.hpp"

#include "client/http/curl_handle.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace client::http {

namespace {

struct UrlParts {
    std::string scheme, host, port;
    bool user = false;
};

// A URL without a port takes its scheme's, a proxy without one libcurl's 1080.
std::optional<UrlParts> parse(std::string_view text, bool proxy = false) {
    UrlPtr url(curl_url());
    if (!url) return std::nullopt;
    const std::string s(text);
    // A proxy given as "host:port" is an http proxy, as libcurl reads it.
    if (curl_url_set(url.get(), CURLUPART_URL, s.c_str(), CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const auto part = [&url](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* raw = nullptr;
        if (curl_url_get(url.get(), which, &raw, flags) != CURLUE_OK) return std::nullopt;
        CurlString owned(raw);
        return std::string(raw);
    };
    UrlParts p;
    p.scheme = part(CURLUPART_SCHEME, 0).value_or("");
    p.host = part(CURLUPART_HOST, 0).value_or("");
    p.port = part(CURLUPART_PORT, 0).value_or("");
    if (p.port.empty()) p.port = proxy ? "1080" : part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    p.user = part(CURLUPART_USER, 0).has_value();
    if (p.host.empty()) return std::nullopt;
    return p;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// no_proxy: "*" for every host, else names that match the host or a domain above it.
bool exempt(const std::string& host, const std::string& list) {
    const std::string h = lower(host);
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        std::string entry = lower(list.substr(at, end - at));
        at = end + 1;
        while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
        while (!entry.empty() && entry.back() == ' ') entry.pop_back();
        if (entry == "*") return true;
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (entry.empty()) continue;
        if (h == entry || (h.size() > entry.size() && h.ends_with(entry) && h[h.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

std::string environmentProxy(const UrlParts& target) {
    std::string noProxy = environment("no_proxy");
    if (noProxy.empty()) noProxy = environment("NO_PROXY");
    if (exempt(target.host, noProxy)) return {};
    // Like libcurl, only the lower-case http_proxy is read: HTTP_PROXY can be set by a CGI caller.
    std::string proxy = target.scheme == "https" ? environment("https_proxy") : environment("http_proxy");
    if (proxy.empty() && target.scheme == "https") proxy = environment("HTTPS_PROXY");
    if (proxy.empty()) proxy = environment("all_proxy");
    if (proxy.empty()) proxy = environment("ALL_PROXY");
    return proxy;
}

}  // namespace

std::string hostPortOf(std::string_view url) {
    const auto p = parse(url);
    return p ? p->host + ":" + p->port : std::string();
}

std::string hostOf(std::string_view url) {
    const auto p = parse(url);
    return p ? p->host : std::string();
}

std::optional<ProxyRoute> proxyRoute(const std::optional<std::string>& configured, std::string_view url) {
    std::string proxy;
    if (configured) {
        proxy = *configured;
    } else if (const auto target = parse(url)) {
        proxy = environmentProxy(*target);
    }
    if (proxy.empty()) return std::nullopt;
    const auto p = parse(proxy, /*proxy=*/true);
    if (!p) return std::nullopt;
    return ProxyRoute{p->host + ":" + p->port, p->user};
}

}  // namespace client::http
