#pragma once
// Where a message may go: over TLS, or in plain only to a server on this machine (a loopback
// address), since a plain connection to anywhere else shows what it carries to the network.
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace notify {

// A URL's scheme (lower case) and host, as libcurl reads it.
struct Destination {
    std::string scheme;
    std::string host;
};
util::Result<Destination> destinationOf(const std::string& url);

// localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(std::string_view host);

// url's scheme is one of secure, or it is plain and its host a loopback address. Errors:
// "<url>: not a URL", "<url>: use one of <schemes>", "<url>: a plain <scheme> connection goes
// only to this machine (localhost); use <secure>".
util::Status checkDestination(const std::string& url, std::span<const std::string_view> secure,
                              std::string_view plain);

}  // namespace notify
