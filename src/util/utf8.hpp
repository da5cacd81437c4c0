#pragma once
// UTF-8 decoding with the usual recovery rule: an invalid or truncated sequence, an
// overlong form, a surrogate or a value past U+10FFFF consumes one byte and reads as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
    char32_t rune;     // kReplacementChar for an invalid byte
    std::size_t size;  // bytes consumed, at least 1
    bool valid;
};

// Decodes the character that starts at s[pos]; pos must be < s.size().
DecodedRune decodeRune(std::string_view s, std::size_t pos);

void appendRune(std::string& out, char32_t rune);

// The characters of a text, as a console gives each a column.
std::size_t columnsOf(std::string_view text);
// text cut to at most columns characters, the last one "…" when anything was cut.
std::string fitColumns(const std::string& text, std::size_t columns);

}  // namespace util
