#pragma once
// The final address of a request: the operation's address with the configured host and
// scheme put in, and its query merged with the request's own parameters.
#include <string>

#include "client/url_encoding.hpp"
#include "util/error.hpp"

namespace client {

// host may carry a port ("h:8080"); an empty host or scheme leaves the address's own. The
// address's query and params are merged by name and written again in ascending order.
// Error: "parse url: <part>: <reason>".
util::Result<std::string> rebuildUrl(const std::string& address, const std::string& host, const std::string& scheme,
                                     const QueryParams& params);

}  // namespace client
