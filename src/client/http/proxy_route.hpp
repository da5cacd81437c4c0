#pragma once
// Which proxy, if any, carries a request: the client's own proxy, or the one libcurl takes
// from the environment. Used to say who refused a request; never holds the user info.
#include <optional>
#include <string>
#include <string_view>

namespace client::http {

struct ProxyRoute {
    std::string hostPort;      // "127.0.0.1:3128"; empty when the setting is no proxy address
    bool credentials = false;  // the proxy URL carries a user name
    // For a proxy from the environment: the variable and its value without user info,
    // "http_proxy=http://127.0.0.1:99999".
    std::string setting;
};

// "host:port" of a URL (the scheme's default port when it names none); empty when unparsable.
std::string hostPortOf(std::string_view url);
// The host alone.
std::string hostOf(std::string_view url);

// The proxy of a request to url: configured when set, else the environment's as libcurl reads
// it (https_proxy/HTTPS_PROXY or http_proxy, then all_proxy/ALL_PROXY, unless no_proxy or
// NO_PROXY names the host). A setting that libcurl cannot read as a proxy address still
// gives a route, with an empty hostPort.
std::optional<ProxyRoute> proxyRoute(const std::optional<std::string>& configured, std::string_view url);

}  // namespace client::http
