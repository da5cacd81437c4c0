/*
 * Builds the text in one string: a start line, a line per header, a blank line, then the body.
 */
#include "client/debug_log.hpp"

#include "util/ascii.hpp"

namespace client {

util::Result<std::string> renderForLog(const PreparedRequest& r) {
    std::string out = r.method + " " + r.url + " HTTP/1.1\r\n";
    for (const auto& [name, value] : r.headers) {
        out += name + ": " + (util::equalNoCase(name, "Authorization") ? std::string("****") : value) + "\r\n";
    }
    out += "\r\n";
    if (r.body) {
        // This moves the position of the body's files; a later Reader seeks before each region, so
        // the body can still be sent.
        auto bytes = r.body->render();
        if (!bytes) return std::unexpected(bytes.error());
        out += *bytes;
    }
    return out;
}

std::string renderForLog(const http::Response& r) {
    std::string out = r.proto + " " + r.statusLine + "\r\n";
    for (const auto& [name, value] : r.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + r.body;
    return out;
}

}  // namespace client
