#include "client/http/transport_failure.hpp"

#include <cerrno>

namespace client::http {

namespace {

constexpr long kProxyAuthenticationRequired = 407;

// The system's reason for a failed connect. libcurl reports errno on POSIX and the Winsock
// code on Windows; both spellings of the common ones are here.
std::string_view connectReason(long osErrno) {
    switch (osErrno) {
        case ECONNREFUSED:
        case 10061: return "connection refused";
        case ETIMEDOUT:
        case 10060: return "connection timed out";
        case EHOSTUNREACH:
        case 10065: return "no route to host";
        case ENETUNREACH:
        case 10051: return "network is unreachable";
        case ECONNRESET:
        case 10054: return "connection reset by peer";
        default: return {};
    }
}

std::string withDetail(std::string text, const CurlFailure& f) {
    if (!f.detail.empty()) text += " (" + f.detail + ")";
    return text;
}

// "the proxy host:port" or "host:port", whichever the connection went to.
std::string peer(const std::optional<ProxyRoute>& proxy, std::string_view url) {
    return proxy ? "the proxy " + proxy->hostPort : hostPortOf(url);
}

std::string couldNotConnect(const CurlFailure& f, const std::optional<ProxyRoute>& proxy, std::string_view url) {
    const std::string_view reason = connectReason(f.osErrno);
    std::string text = "could not connect to " + peer(proxy, url);
    return reason.empty() ? withDetail(std::move(text), f) : text + ": " + std::string(reason);
}

}  // namespace

std::string explainProxyRefusal(const ProxyRoute& proxy, long status, std::string_view url) {
    const std::string code = " (" + std::to_string(status) + ")";
    if (status == kProxyAuthenticationRequired)
        return proxy.credentials ? "the proxy " + proxy.hostPort + " refused the credentials" + code
                                 : "the proxy " + proxy.hostPort + " asks for credentials, and none were given" + code;
    return "the proxy " + proxy.hostPort + " refused to connect to " + hostPortOf(url) + code;
}

std::string explainStall(const std::optional<ProxyRoute>& proxy, std::string_view url, std::chrono::seconds limit) {
    const auto n = limit.count();
    return "nothing came from " + peer(proxy, url) + " for " + std::to_string(n) + (n == 1 ? " second" : " seconds");
}

std::string explainTransportFailure(const CurlFailure& f, const std::optional<ProxyRoute>& proxy, std::string_view url,
                                    std::string_view fallback) {
    // libcurl reads the setting with the same parser, so it never got past it.
    if (proxy && proxy->hostPort.empty()) return "the proxy setting is malformed: " + proxy->setting;
    if (proxy && f.connectCode >= 300) return explainProxyRefusal(*proxy, f.connectCode, url);
    switch (f.code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            return withDetail("the certificate of " + hostOf(url) + " is not trusted", f);
        case CURLE_SSL_CONNECT_ERROR: return withDetail("the secure connection to " + hostPortOf(url) + " failed", f);
        case CURLE_COULDNT_RESOLVE_PROXY: return "could not resolve the host of " + peer(proxy, url);
        case CURLE_COULDNT_RESOLVE_HOST: return "could not resolve the host " + hostOf(url);
        case CURLE_COULDNT_CONNECT: return couldNotConnect(f, proxy, url);
        case CURLE_OPERATION_TIMEDOUT: return withDetail("the connection to " + peer(proxy, url) + " timed out", f);
        case CURLE_GOT_NOTHING: return peer(proxy, url) + " closed the connection without an answer";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: return withDetail("the connection to " + peer(proxy, url) + " broke", f);
        case CURLE_PARTIAL_FILE: return withDetail("the answer from " + peer(proxy, url) + " was cut short", f);
        default: return std::string(fallback);
    }
}

bool requestStarted(const CurlFailure& failure, long long pretransferMicros) {
    switch (failure.code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ISSUER_ERROR: return false;
        default: break;
    }
    // A proxy that answered CONNECT with a refusal never opened the tunnel; libcurl marks the
    // moment just before it sends a request, and leaves it at zero when it never came.
    return failure.connectCode < 300 && pretransferMicros > 0;
}

}  // namespace client::http
