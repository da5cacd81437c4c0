#pragma once
// Keeps credentials out of texts that may be shown: libcurl, for one, quotes a proxy URL
// whole in some of its messages, password included.
#include <string>
#include <string_view>

namespace util {

// text with the user info ("user:password@") of every URL in it removed.
std::string redactUserInfo(std::string_view text);

}  // namespace util
