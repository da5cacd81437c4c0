#include "util/redact.hpp"

namespace util {

std::string redactUserInfo(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", at)) {
        const std::size_t authority = scheme + 3;
        // The authority ends at a path, a quote or a blank; its last '@' ends the user info.
        const std::size_t end = std::min(text.find_first_of("/?#'\" \t\r\n", authority), text.size());
        const std::size_t atSign = text.substr(authority, end - authority).rfind('@');
        out.append(text.substr(at, authority - at));
        at = atSign == std::string_view::npos ? authority : authority + atSign + 1;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace util
