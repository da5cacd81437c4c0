#pragma once
// The wire text of a request and of an answer as the debug log shows them; the request's
// Authorization value is masked.
#include <string>

#include "client/http/http_client.hpp"
#include "client/prepared_request.hpp"
#include "util/error.hpp"

namespace client {

// Fails only when the body's file regions cannot be read.
util::Result<std::string> renderForLog(const PreparedRequest& r);
std::string renderForLog(const http::Response& r);

}  // namespace client
