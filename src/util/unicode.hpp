#pragma once
// Unicode character classes and case mapping (utf8proc tables), for file names, CSV fields
// and quoted texts.
#include <string>
#include <string_view>

namespace util {

// The Unicode White_Space set (tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isUnicodeSpace(char32_t r);
// Any letter (general category L*).
bool isLetter(char32_t r);
// A decimal digit of any script (general category Nd).
bool isDecimalDigit(char32_t r);
// Shown as itself in a quoted text: letters, marks, numbers, punctuation, symbols and the
// ASCII space.
bool isPrintable(char32_t r);
// The simple lower-case mapping of every character; an invalid byte becomes U+FFFD.
std::string toLower(std::string_view s);
// The UTF-8 form of one character.
std::string encodeRune(char32_t r);

}  // namespace util
