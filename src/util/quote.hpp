#pragma once
// The quoted form of a text in error messages, so that a name from outside (an archive
// entry, a file name) shows every byte it holds.
#include <string>
#include <string_view>

namespace util {

// s in double quotes with backslash escapes: \" \\ \a \b \f \n \r \t \v, other control
// characters as \xNN, characters that are not printable as \uNNNN or \UNNNNNNNN, and each
// byte that is not valid UTF-8 as \xNN.
std::string quote(std::string_view s);

// The longest text an error line shows of a text from outside (the service's description of
// an error): a console shows it whole, a log keeps it readable.
inline constexpr std::size_t kShownTextLimit = 2000;

// s when it holds at most limit bytes; otherwise its first limit bytes or fewer (never half a
// UTF-8 sequence), then a note that it was cut and how long it was.
std::string shortened(std::string_view s, std::size_t limit = kShownTextLimit);

}  // namespace util
