/*
 * Turns text into forms fit for messages. One path walks the input rune by rune into an escaped,
 * double-quoted copy, with a hex helper for what has no short escape. The other cuts long text at
 * a UTF-8 boundary and notes its full size.
 */
#include "util/quote.hpp"

#include <cstdint>

#include "util/unicode.hpp"
#include "util/utf8.hpp"

namespace util {

namespace {

// Goes from the highest digit down and keeps leading zeros: 0x1f with 2 digits shifts by 4 for
// '1', then by 0 for 'f'.
void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const DecodedRune d = decodeRune(s, i);
        if (!d.valid) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[i]), 2);
            // Only s[i] was written, so this step relies on d.size being 1 for an invalid byte.
            i += d.size;
            continue;
        }
        const char32_t r = d.rune;
        switch (r) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (isPrintable(r)) {
                    out.append(s.substr(i, d.size));
                } else if (r < ' ' || r == 0x7F) {
                    // Code points written as \x are below 0x80, so \x80 and up stand for bytes
                    // that did not decode.
                    out += "\\x";
                    appendHex(out, static_cast<std::uint32_t>(r), 2);
                } else if (r < 0x10000) {
                    out += "\\u";
                    appendHex(out, static_cast<std::uint32_t>(r), 4);
                } else {
                    out += "\\U";
                    appendHex(out, static_cast<std::uint32_t>(r), 8);
                }
        }
        i += d.size;
    }
    out.push_back('"');
    return out;
}

std::string shortened(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) return std::string(s);
    // s[end] exists, as s is longer than limit. With limit 4, "abcé" (5 bytes) has a continuation
    // byte at index 4, so end moves to 3 and "abc" is kept.
    std::size_t end = limit;
    // Back to the start of a sequence: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return std::string(s.substr(0, end)) + " [... cut here: the text holds " + std::to_string(s.size()) + " bytes]";
}

}  // namespace util
