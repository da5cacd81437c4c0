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

}  // namespace util
