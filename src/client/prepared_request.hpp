#pragma once
// A request ready to send; the body lives here.
#include <optional>
#include <string>

#include "client/http/body.hpp"
#include "client/http/http_client.hpp"

namespace client {

struct PreparedRequest {
    std::string method;
    std::string url;
    http::Headers headers;
    std::optional<http::Body> body;
};

}  // namespace client
