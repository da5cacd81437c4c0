#pragma once
// ASCII-only case rules: switches, formats and HTTP header names are ASCII, and the C
// library's locale-dependent functions must not change how they compare.
#include <algorithm>
#include <string>
#include <string_view>

namespace util {

constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upperAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return upperAscii(c); });
    return s;
}

inline std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return lowerAscii(c); });
    return s;
}

// text without the blanks (spaces and tabs) around it: cmd keeps the one of "set X=4 ".
constexpr std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// text without the white space around it, as the C locale's isspace reads it (blanks, tabs,
// line and page ends): a status line, a header's name and value.
constexpr std::string_view trimSpace(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

constexpr bool equalNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace util
