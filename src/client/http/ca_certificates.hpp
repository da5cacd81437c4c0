#pragma once
// The CA certificates that the service's certificate (and an HTTPS proxy's) is checked against.
// Where the TLS library keeps its own trust (Windows' certificate store), nothing is named. Else
// the variables that OpenSSL and curl users know name them (CURL_CA_BUNDLE or SSL_CERT_FILE for
// a bundle file, SSL_CERT_DIR for a folder of hashed certificates); without them the system's
// usual places are probed. A variable that names nothing usable, or a system with none of the
// places, is an error: checks are never turned off.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/http/curl_handle.hpp"
#include "util/error.hpp"

namespace client::http {

struct CaCertificates {
    std::string file;    // a PEM bundle; empty for none
    std::string folder;  // a folder of certificates by hash; empty for none
};

struct CaProbe {
    std::function<std::optional<std::string>(const std::string&)> variable;  // the environment
    std::function<util::Status(const std::string&)> readableFile;            // error: the reason alone
    std::function<bool(const std::string&)> folder;
    std::span<const std::string_view> files;    // the system's bundle files, most common first
    std::span<const std::string_view> folders;  // then its folders
};

// What probe finds: nullopt where the platform's TLS library trusts the system's store (no
// files and no folders to look for). Errors: "SSL_CERT_FILE names <path>: <reason>", "no CA
// certificates to check the service's certificate: none of <places> is there; SSL_CERT_FILE
// or SSL_CERT_DIR can name them".
util::Result<std::optional<CaCertificates>> findCaCertificates(const CaProbe& probe);

// The same with this machine's environment, files and places.
util::Result<std::optional<CaCertificates>> systemCaCertificates();

// Names the system's CA certificates to libcurl, for the server and an HTTPS proxy alike; the
// error explains why there are none.
util::Status trustCertificates(CurlHandle& h);

// The checks of every TLS connection the program makes (the service, a proxy, the office's mail
// server, a webhook): the peer's certificate and its name are verified, and where Windows' own
// TLS asks a revocation server, one that cannot be reached does not fail the connection.
util::Status verifyPeers(CurlHandle& h);

}  // namespace client::http
