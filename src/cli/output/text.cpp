/*
 * Classifies single code points by their Unicode general category and converts text between code
 * points and UTF-8, including lower-casing. The functions keep no state, and the classifiers share
 * one small lookup helper.
 */
#include "cli/output/text.hpp"

#include <utf8proc.h>

#include "util/utf8.hpp"

namespace cli::output {

namespace {

utf8proc_category_t category(char32_t r) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}

}  // namespace

bool isUnicodeSpace(char32_t r) {
    // Tab to carriage return and U+0085 are control characters by category, so the separator test
    // below would miss them.
    if ((r >= 0x09 && r <= 0x0D) || r == 0x85) return true;
    const auto c = category(r);
    return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

bool isLetter(char32_t r) {
    switch (category(r)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO: return true;
        default: return false;
    }
}

// True for decimal digits of other scripts too, such as U+0661, so subtracting '0' does not give
// the value in general.
bool isDecimalDigit(char32_t r) { return category(r) == UTF8PROC_CATEGORY_ND; }

// ASCII bytes skip decoding; other runes are mapped one to one. The byte length can change: the
// Kelvin sign U+212A takes three bytes and becomes a one-byte "k".
std::string toLower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
            ++i;
            continue;
        }
        const util::DecodedRune d = util::decodeRune(s, i);
        util::appendRune(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.rune))));
        i += d.size;
    }
    return out;
}

std::string encodeRune(char32_t r) {
    std::string out;
    util::appendRune(out, r);
    return out;
}

}  // namespace cli::output
