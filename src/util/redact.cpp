#include "util/redact.hpp"

#include <algorithm>
#include <vector>

namespace util {

namespace {

// Where the authority of a URL may start: after every "://", and at the start of a quoted
// text without a scheme, since libcurl quotes a proxy setting as it was given
// ("Unsupported proxy syntax in 'user:secret@host:port'").
std::vector<std::size_t> authorityStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t s = text.find("://"); s != std::string_view::npos; s = text.find("://", s + 3))
        starts.push_back(s + 3);
    for (std::size_t open = text.find('\''); open != std::string_view::npos;) {
        const std::size_t close = text.find('\'', open + 1);
        if (close == std::string_view::npos) break;
        if (text.substr(open + 1, close - open - 1).find("://") == std::string_view::npos) starts.push_back(open + 1);
        open = text.find('\'', close + 1);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

}  // namespace

std::string redactUserInfo(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const std::size_t authority : authorityStarts(text)) {
        if (authority < at) continue;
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
