/*
 * Sorts single characters into classes by their Unicode general category and lower-cases UTF-8
 * text. The class tests share one utf8proc lookup, while toLower reads with decodeRune and writes
 * with appendRune. Nothing is kept between calls.
 */
#include "util/unicode.hpp"

#include <utf8proc.h>

#include "util/utf8.hpp"

namespace util {

namespace {

utf8proc_category_t category(char32_t r) { return utf8proc_category(static_cast<utf8proc_int32_t>(r)); }

}  // namespace

bool isUnicodeSpace(char32_t r) {
    // These are control characters by category, so the separator test below would miss them.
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

bool isDecimalDigit(char32_t r) { return category(r) == UTF8PROC_CATEGORY_ND; }

bool isPrintable(char32_t r) {
    // The ASCII space is let through by hand because its category, Zs, is not in the list; other
    // spaces such as U+00A0 therefore count as not printable.
    if (r == ' ') return true;
    switch (category(r)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM:
        case UTF8PROC_CATEGORY_SC:
        case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO: return true;
        default: return false;
    }
}

std::string toLower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // ASCII bytes are mapped directly, without decoding or a table lookup.
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
            ++i;
            continue;
        }
        const DecodedRune d = decodeRune(s, i);
        // One character maps to one character, but its byte length can change: the Kelvin sign
        // U+212A takes three bytes and becomes the single byte "k". The reserved size is thus only
        // an estimate.
        appendRune(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.rune))));
        i += d.size;
    }
    return out;
}

std::string encodeRune(char32_t r) {
    std::string out;
    appendRune(out, r);
    return out;
}

}  // namespace util
