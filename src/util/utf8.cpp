/*
 * Turns UTF-8 bytes into characters and back, and counts or cuts text by characters. columnsOf and
 * fitColumns advance by the size decodeRune returns, which is at least 1, so their loops end on
 * invalid bytes too.
 */
#include "util/utf8.hpp"

namespace util {

DecodedRune decodeRune(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    const DecodedRune bad{kReplacementChar, 1, false};
    if (b0 < 0x80) return {b0, 1, true};

    std::size_t need = 0;
    char32_t rune = 0;
    char32_t min = 0;
    // C0 and C1 are left out because they could only begin overlong forms; 80 to BF are
    // continuation bytes and cannot begin a character.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        rune = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        rune = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        rune = b0 & 0x07;
        min = 0x10000;
    } else return bad;

    // pos + need is the index of the last byte, which must lie inside the text.
    if (pos + need >= s.size()) return bad;
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return bad;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        rune = (rune << 6) | (b & 0x3F);
    }
    // min catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
    if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return bad;
    return {rune, need + 1, true};
}

void appendRune(std::string& out, char32_t r) {
    if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacementChar;
    if (r < 0x80) {
        out.push_back(static_cast<char>(r));
    } else if (r < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (r >> 6)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else if (r < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (r >> 12)));
        out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (r >> 18)));
        out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
    }
}

std::size_t columnsOf(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) at += decodeRune(text, at).size;
    return count;
}

std::string fitColumns(const std::string& text, std::size_t columns) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const std::size_t size = decodeRune(text, at).size;
        // Cuts at the last column only if more text follows: "abcd" in 3 columns gives "ab…",
        // while "abc" comes back whole.
        if (count + 1 == columns && at + size < text.size()) return text.substr(0, at) + "…";
        at += size;
    }
    return text;
}

}  // namespace util
