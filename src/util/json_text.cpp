#include "util/json_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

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

// Writes the digits of m at p with a decimal point before the last `decimals` of them ("0."
// and zeros first when m has no more digits than that); returns the end.
char* writeFixed(char* p, std::int64_t m, std::size_t decimals) {
    char digits[20];
    char* d = digits + sizeof digits;
    do {
        *--d = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    const auto count = static_cast<std::size_t>(digits + sizeof digits - d);
    if (count <= decimals) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, decimals - count, '0');
        return std::copy_n(d, count, p);
    }
    p = std::copy_n(d, count - decimals, p);
    if (decimals == 0) return p;
    *p++ = '.';
    return std::copy_n(d + count - decimals, decimals, p);
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The plain text of a >= 0 with at most 15 significant digits and few decimals, as amounts
// are: the fewest decimals whose rounded digits read back as a, found without a general
// formatter. Two decimals of at most 15 significant digits never read as the same double, so
// these digits are the shortest that read back, the ones to_chars finds. Null for another a.
char* writeShortFixed(char* p, double a) {
    for (std::size_t k = 0; k < std::size(kPowersOfTen); ++k) {
        const double scaled = a * kPowersOfTen[k];
        if (!(scaled < 1e15)) return nullptr;
        const auto m = static_cast<std::int64_t>(scaled + 0.5);
        if (static_cast<double>(m) / kPowersOfTen[k] == a) return writeFixed(p, m, k);
    }
    return nullptr;
}

// The shortest text that reads back as finite a >= 0, in plain notation (never an exponent),
// written at p; returns the end.
char* writePlain(char* p, double a) {
    if (char* const end = writeShortFixed(p, a)) return end;
    // The shortest digits come from the scientific form; expanding them here keeps large
    // values at those digits (1e21 -> "1" and 21 zeros) where fixed would print the exact value.
    char sci[32];
    const char* const end = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific).ptr;
    char digits[24];
    std::size_t count = 0;
    const char* s = sci;
    for (; s < end && *s != 'e'; ++s)
        if (*s != '.') digits[count++] = *s;
    int exponent = 0;
    if (s < end) std::from_chars(s + (s[1] == '+' ? 2 : 1), end, exponent);
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -point, '0');
        return std::copy_n(digits, count, p);
    }
    const auto before = static_cast<std::size_t>(point);
    if (before >= count) return std::fill_n(std::copy_n(digits, count, p), before - count, '0');
    p = std::copy_n(digits, before, p);
    *p++ = '.';
    return std::copy_n(digits + before, count - before, p);
}

}  // namespace

bool isPlainJsonText(std::string_view s) { return plainPrefix(s) == s.size(); }

char* copyPlainJsonText(char* p, std::string_view s) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Plain ASCII a word at a time, the last word overlapping the one before; from the first
    // word that is not, a character at a time but for the plain words between.
    if (n >= 8) {
        for (;; i += 8) {
            i = std::min(i, n - 8);
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (!allPlainAscii(word)) break;
            std::memcpy(p + i, &word, 8);
            if (i == n - 8) return p + n;
        }
    }
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if (allPlainAscii(word)) {
                std::memcpy(p + i, &word, 8);
                i += 8;
                continue;
            }
        }
        // The characters of a word that is not all plain ASCII, one by one.
        for (const std::size_t stop = std::min(i + 8, n); i < stop;) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                if (!kPlainAscii[c]) return nullptr;
                p[i] = s[i];
                ++i;
                continue;
            }
            std::size_t size = 2;
            // A two-byte character, as the Polish letters, is well formed and never U+2028/U+2029.
            if (c < 0xC2 || c > 0xDF || i + 1 >= n || (static_cast<unsigned char>(s[i + 1]) & 0xC0) != 0x80) {
                const DecodedRune r = decodeRune(s, i);
                if (!r.valid || r.rune == 0x2028 || r.rune == 0x2029) return nullptr;
                size = r.size;
            }
            for (const std::size_t end = i + size; i < end; ++i) p[i] = s[i];
        }
    }
    return p + n;
}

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
                i += plainPrefix(s.substr(i));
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
        // A two-byte character (the Polish letters) is well formed and never U+2028/U+2029.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            i += 2;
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
    char buf[kJsonDoubleRoom];
    return std::string(buf, writeJsonDouble(buf, v));
}

char* writeJsonDouble(char* p, double v) {
    if (std::signbit(v)) {
        *p++ = '-';
        v = -v;
    }
    if (v == 0 || (v >= 1e-6 && v < 1e21)) return writePlain(p, v);
    char* const end = std::to_chars(p, p + kJsonDoubleRoom - 1, v, std::chars_format::scientific).ptr;
    // to_chars writes at least two exponent digits (1e-07); JSON readers and our peers use 1e-7.
    char* const e = std::find(p, end, 'e');
    if (end - e > 3 && e[2] == '0') {
        std::memmove(e + 2, e + 3, static_cast<std::size_t>(end - (e + 3)));
        return end - 1;
    }
    return end;
}

std::string formatPlainDouble(double v) {
    if (!std::isfinite(v)) return toChars(v, std::chars_format::general);
    char buf[kPlainDoubleRoom];
    return std::string(buf, writePlainDouble(buf, v));
}

char* writePlainDouble(char* p, double v) {
    if (std::signbit(v)) {
        *p++ = '-';
        v = -v;
    }
    return writePlain(p, v);
}

}  // namespace util
