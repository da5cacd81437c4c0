#pragma once
// Lexical path handling under the running platform's rules (util/paths.hpp), and the quoted
// form of a text used in error messages.
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace cli::output {

// The shortest equivalent path by lexical processing: no "." parts, ".." resolved against
// the part before it (and dropped at the root), no doubled or trailing separator; "" -> ".".
std::string cleanPath(std::string_view path);
// path made absolute against the current working directory, then cleaned.
util::Result<std::string> absolutePath(std::string_view path);
// a and b joined with the platform's separator and cleaned; an empty part is skipped.
std::string joinPath(std::string_view a, std::string_view b);
// Everything but the last part, cleaned ("." for a bare name).
std::string dirName(std::string_view path);
// The last part after any trailing separators are removed.
std::string baseName(std::string_view path);
// The extension of the last part: from its final "." on, or "" when it has none.
std::string_view extension(std::string_view path);

// s in double quotes with backslash escapes: \" \\ \a \b \f \n \r \t \v, other control
// characters as \xNN, characters that are not printable as \uNNNN or \UNNNNNNNN, and each
// byte that is not valid UTF-8 as \xNN.
std::string quote(std::string_view s);

}  // namespace cli::output
