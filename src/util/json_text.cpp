#include "util/json_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/utf8.hpp"

namespace util {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
}

constexpr bool isPlainAscii(unsigned char c) {
    return c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// Whether all eight bytes of w are plain ASCII, tested on the word at once: texts are
// mostly plain, and a byte at a time is the writer's largest cost.
bool allPlainAscii(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    if (w & kHighs) return false;
    // With no high bit set, a byte below n shows as a high bit of (v - n) & ~v.
    const auto anyBelow = [](std::uint64_t v, unsigned n) { return (v - kOnes * n) & ~v & kHighs; };
    // '"' and '&' differ only in bit 2, '<' and '>' only in bit 1: one test for each pair.
    const auto anyOf = [&](unsigned char c, unsigned char ignoredBits) {
        return anyBelow((w ^ (kOnes * c)) & ~(kOnes * ignoredBits), 1);
    };
    return (anyBelow(w, 0x20) | anyOf('"', 0x04) | anyOf('<', 0x02) | anyOf('\\', 0)) == 0;
}

// The eight bytes at s[at], or the bytes of a shorter s padded with plain ones.
std::uint64_t wordAt(std::string_view s, std::size_t at) {
    std::uint64_t word = 0x6161616161616161;  // "aaaaaaaa"
    if (s.size() - at >= 8) std::memcpy(&word, s.data() + at, 8);
    else std::memcpy(&word, s.data() + at, s.size() - at);
    return word;
}

constexpr auto kPlainAscii = [] {
    std::array<bool, 256> plain{};
    for (unsigned c = 0; c < 0x80; ++c) plain[c] = isPlainAscii(static_cast<unsigned char>(c));
    return plain;
}();

// The length of the run of plain ASCII that s starts with. A text of plain ASCII is tested
// a word at a time, its last word overlapping the one before; elsewhere the run is counted
// byte by byte from the first word that is not all plain.
std::size_t plainPrefix(std::string_view s) {
    std::size_t i = 0;
    for (; i < s.size(); i += 8) {
        const std::size_t at = s.size() >= 8 ? std::min(i, s.size() - 8) : 0;
        if (!allPlainAscii(wordAt(s, at))) break;
    }
    if (i >= s.size()) return s.size();
    while (i < s.size() && kPlainAscii[static_cast<unsigned char>(s[i])]) ++i;
    return i;
}

std::string toChars(double v, std::chars_format fmt) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, fmt);
    return std::string(buf, res.ptr);
}

}  // namespace

bool isPlainJsonText(std::string_view s) { return plainPrefix(s) == s.size(); }

void appendJsonString(std::string& out, std::string_view s) {
    // Most texts need no escape: the text is copied in one step.
    const std::size_t plain = plainPrefix(s);
    if (plain == s.size()) {
        out.push_back('"');
        out.append(s);
        out.push_back('"');
        return;
    }
    out.push_back('"');
    // Bytes that pass unchanged (plain ASCII and well-formed multi-byte characters) are
    // gathered into runs and copied at once; only what needs an escape is written apart.
    std::size_t run = 0;
    std::size_t i = plain;
    const auto flush = [&] { out.append(s.substr(run, i - run)); };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (isPlainAscii(c)) {
                ++i;
                continue;
            }
            flush();
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: appendUnicodeEscape(out, c); break;
            }
            run = ++i;
            continue;
        }
        const DecodedRune r = decodeRune(s, i);
        if (r.valid && r.rune != 0x2028 && r.rune != 0x2029) {
            i += r.size;
            continue;
        }
        flush();
        if (r.valid) appendUnicodeEscape(out, static_cast<unsigned>(r.rune));
        else out += "\\ufffd";
        run = i += r.size;
    }
    flush();
    out.push_back('"');
}

Result<std::string> formatJsonDouble(double v) {
    if (!std::isfinite(v)) return failure("json: unsupported value: " + toChars(v, std::chars_format::general));
    const double a = std::fabs(v);
    if (a == 0 || (a >= 1e-6 && a < 1e21)) return formatPlainDouble(v);
    std::string s = toChars(v, std::chars_format::scientific);
    // to_chars writes at least two exponent digits (1e-07); JSON readers and our peers use 1e-7.
    const auto e = s.find('e');
    if (e != std::string::npos && e + 2 < s.size() && s[e + 2] == '0' && e + 3 < s.size()) s.erase(e + 2, 1);
    return s;
}

std::string formatPlainDouble(double v) {
    if (!std::isfinite(v)) return toChars(v, std::chars_format::general);
    // The shortest digits come from the scientific form; expanding them here keeps large
    // values at those digits (1e21 -> "1" and 21 zeros) where fixed would print the exact value.
    char sci[32];
    const char* const end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
    const bool negative = sci[0] == '-';
    char digits[24];
    std::size_t count = 0;
    const char* p = sci + (negative ? 1 : 0);
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    const int point = exponent + 1;  // digits before the decimal point
    std::string out;
    out.reserve(count + static_cast<std::size_t>(point < 0 ? -point : point) + 3);
    if (negative) out.push_back('-');
    const std::string_view all(digits, count);
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += all;
    } else if (static_cast<std::size_t>(point) >= count) {
        out += all;
        out.append(static_cast<std::size_t>(point) - count, '0');
    } else {
        out += all.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += all.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace util
