#pragma once
// The Retry-After header of a 429 or 503 answer: how long the service asks a client to wait
// before it tries again, given as a number of seconds or as an HTTP date (IMF-fixdate,
// "Sun, 06 Nov 1994 08:49:37 GMT").
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace client {

// The wait that value asks for, counted from nowUnix (seconds since 1970 UTC); a date in the
// past asks for none. Nothing for a value of neither form. Very long waits are capped at
// about 30 years, so that a caller can compare and print them safely.
std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value, std::int64_t nowUnix);

// The header counts only on these two answers.
constexpr bool asksToWait(int status) { return status == 429 || status == 503; }

}  // namespace client
