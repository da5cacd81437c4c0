#include "client/http/proxy_route.hpp"

#include "client/http/curl_handle.hpp"
#include "util/ascii.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace client::http {

namespace {

struct UrlParts {
    std::string scheme, host, port;
    bool user = false;
};

// A URL without a port takes its scheme's. A proxy is read with libcurl's own flags (a
// missing scheme is guessed, "host:port" is an http proxy) and its default ports.
std::optional<UrlParts> parse(std::string_view text, bool proxy = false) {
    UrlPtr url(curl_url());
    if (!url) return std::nullopt;
    const std::string s(text);
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | (proxy ? CURLU_GUESS_SCHEME : CURLU_DEFAULT_SCHEME);
    if (curl_url_set(url.get(), CURLUPART_URL, s.c_str(), flags) != CURLUE_OK) return std::nullopt;
    const auto part = [&url](CURLUPart which, unsigned partFlags) -> std::optional<std::string> {
        char* raw = nullptr;
        if (curl_url_get(url.get(), which, &raw, partFlags) != CURLUE_OK) return std::nullopt;
        CurlString owned(raw);
        return std::string(raw);
    };
    UrlParts p;
    p.scheme = part(CURLUPART_SCHEME, 0).value_or("");
    p.host = part(CURLUPART_HOST, 0).value_or("");
    p.port = part(CURLUPART_PORT, 0).value_or("");
    if (p.port.empty() && proxy) p.port = util::equalNoCase(p.scheme, "https") ? "443" : "1080";
    if (p.port.empty()) p.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    p.user = part(CURLUPART_USER, 0).has_value();
    if (p.host.empty()) return std::nullopt;
    return p;
}

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A dotted IPv4 address as inet_pton reads it: four decimal parts of 0-255, no leading zeros.
std::optional<std::uint32_t> ipv4(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && util::isAsciiDigit(text[digits])) {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            if (++digits > 3 || value > 255 || (digits == 2 && text[0] == '0')) return std::nullopt;
        }
        if (digits == 0) return std::nullopt;
        text.remove_prefix(digits);
        address = address << 8 | value;
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

// An entry "address" or "address/bits" against an IPv4 host. As libcurl has it, bits are
// read like atoi, and 0 bits ask for the exact address.
bool matchesIpv4(std::uint32_t host, std::string_view entry) {
    if (entry.size() >= 128) return false;
    std::string check(entry);
    unsigned bits = 0;
    if (const auto slash = check.find('/'); slash != std::string::npos) {
        bits = static_cast<unsigned>(static_cast<int>(std::strtol(check.c_str() + slash + 1, nullptr, 10)));
        check.resize(slash);
    }
    const auto network = ipv4(check);
    if (bits > 32 || !network) return false;
    if (bits == 0 || bits == 32) return host == *network;
    const std::uint32_t mask = 0xffffffffu << (32 - bits);
    return ((host ^ *network) & mask) == 0;
}

// A name entry: the host itself or a domain above it, a leading and a trailing dot ignored.
bool matchesName(std::string_view name, std::string_view entry) {
    if (entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.size() == name.size()) return util::equalNoCase(entry, name);
    return entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
           util::equalNoCase(name.substr(name.size() - entry.size()), entry);
}

// libcurl's no-proxy rule (7.88, lib/noproxy.c), which the Linux and the Windows builds share:
// the list "*" exempts every host; otherwise entries are separated by commas and blanks. A
// dotted IPv4 host is compared by address and range; any other host by name, an IPv6 address
// too, since libcurl hands it over without its brackets.
bool bypassesProxy(std::string_view name, std::string_view list) {
    if (name.empty() || list.empty()) return false;
    if (list == "*") return true;
    const auto address = ipv4(name);
    if (!address && name.back() == '.') name.remove_suffix(1);
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && isBlank(list[at])) ++at;
        const std::size_t start = at;
        while (at < list.size() && !isBlank(list[at]) && list[at] != ',') ++at;
        const std::string_view entry = list.substr(start, at - start);
        if (!entry.empty() && (address ? matchesIpv4(*address, entry) : matchesName(name, entry))) return true;
        while (at < list.size() && isBlank(list[at])) ++at;
        while (at < list.size() && list[at] == ',') ++at;
    }
    return false;
}

struct Setting {
    std::string variable, value;
};

// The variable libcurl takes the proxy from: <scheme>_proxy, its upper-case form (but never
// HTTP_PROXY, which a CGI caller can set), then all_proxy and ALL_PROXY; none when no_proxy
// (or, unset or empty, NO_PROXY) exempts the host. An empty variable counts as unset.
std::optional<Setting> environmentProxy(const UrlParts& target) {
    std::string noProxy = environment("no_proxy");
    if (noProxy.empty()) noProxy = environment("NO_PROXY");
    std::string_view host = target.host;
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    if (bypassesProxy(host, noProxy)) return std::nullopt;
    const std::string own = target.scheme + "_proxy";
    std::vector<std::string> variables{own};
    if (own != "http_proxy") variables.push_back(util::upperAscii(own));
    variables.insert(variables.end(), {"all_proxy", "ALL_PROXY"});
    for (const std::string& variable : variables) {
        if (std::string value = environment(variable.c_str()); !value.empty())
            return Setting{variable, std::move(value)};
    }
    return std::nullopt;
}

// A proxy setting with whatever precedes its last '@' after the scheme dropped: the user
// info, even in a value without a scheme or with a '/' in the password.
std::string withoutUserInfo(std::string_view value) {
    const std::size_t atSign = value.rfind('@');
    if (atSign == std::string_view::npos) return std::string(value);
    const std::size_t scheme = value.find("://");
    const std::size_t keep = scheme != std::string_view::npos && scheme < atSign ? scheme + 3 : 0;
    return std::string(value.substr(0, keep)) + std::string(value.substr(atSign + 1));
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
    if (configured) {
        const auto p = parse(*configured, /*proxy=*/true);
        if (!p) return std::nullopt;
        return ProxyRoute{p->host + ":" + p->port, p->user, {}};
    }
    const auto target = parse(url);
    if (!target) return std::nullopt;
    const auto setting = environmentProxy(*target);
    if (!setting) return std::nullopt;
    ProxyRoute route{{}, false, setting->variable + "=" + withoutUserInfo(setting->value)};
    if (const auto p = parse(setting->value, /*proxy=*/true)) {
        route.hostPort = p->host + ":" + p->port;
        route.credentials = p->user;
    }
    return route;
}

}  // namespace client::http
