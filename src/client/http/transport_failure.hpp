#pragma once
// Why a request never got an answer, in words a user (or their administrator) can act on:
// an untrusted certificate, a proxy that refused, a host that does not listen.
#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "client/http/proxy_route.hpp"

namespace client::http {

// What libcurl said of a failed transfer: its code and the detail from its error buffer.
struct CurlFailure {
    CURLcode code = CURLE_OK;
    std::string detail;
    long osErrno = 0;      // the system's error of the last connect, 0 when none
    long connectCode = 0;  // the proxy's answer to CONNECT, 0 when none was sent
};

// The payload of a transfer's error: the explanation for the user, and whether any of the
// request can have reached the server (false when the connection, the proxy's tunnel or the
// TLS session failed before the request began).
struct TransportFailure {
    std::string cause;
    bool requestStarted = true;
};

// Whether a failed transfer got as far as sending its request.
bool requestStarted(const CurlFailure& failure, long long pretransferMicros);

// The explanation of a failed transfer to url; fallback stands for a failure without one.
std::string explainTransportFailure(const CurlFailure& failure, const std::optional<ProxyRoute>& proxy,
                                    std::string_view url, std::string_view fallback);
// The explanation of a transfer ended because nothing moved for the limit's length.
std::string explainStall(const std::optional<ProxyRoute>& proxy, std::string_view url, std::chrono::seconds limit);
// The explanation of a proxy's refusal by its status (407: credentials).
std::string explainProxyRefusal(const ProxyRoute& proxy, long status, std::string_view url);

}  // namespace client::http
