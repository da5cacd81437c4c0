#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

std::string base64Encode(std::string_view bytes);
// Strict padded decoding; CR and LF anywhere are skipped. Errors name the byte offset in
// the input: "illegal base64 data at input byte N".
Result<std::string> base64Decode(std::string_view text);

}  // namespace util
