#include "notify/mail_header.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "util/base64.hpp"

namespace notify {

namespace {

// Bytes of UTF-8 text in one encoded word: 45 bytes are 60 of Base64, which with
// "=?UTF-8?B?" and "?=" stay within the 75 an encoded word may have.
constexpr std::size_t kWordBytes = 45;

bool printableAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7f; });
}

// How many of text's first bytes, at most limit, end on a character's boundary.
std::size_t wholeCharacters(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n == 0 ? limit : n;
}

}  // namespace

std::string encodedHeaderText(std::string_view text) {
    if (printableAscii(text)) return std::string(text);
    std::string out;
    while (!text.empty()) {
        const std::size_t n = wholeCharacters(text, kWordBytes);
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + util::base64Encode(text.substr(0, n)) + "?=";
        text.remove_prefix(n);
    }
    return out;
}

std::string mailDate(const util::Timestamp& t) {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const util::CivilTime c = util::civil(t);
    // 1970-01-01 was a Thursday.
    const std::int64_t days = (t.unixSeconds + t.offsetSeconds) / 86400 - ((t.unixSeconds + t.offsetSeconds) % 86400 < 0);
    const auto weekday = static_cast<std::size_t>(((days % 7) + 7 + 4) % 7);
    const int offset = std::abs(t.offsetSeconds) / 60;
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}{:02}{:02}", kDays[weekday], c.day,
                       kMonths[static_cast<std::size_t>(c.month - 1)], c.year, c.hour, c.minute, c.second,
                       t.offsetSeconds < 0 ? '-' : '+', offset / 60, offset % 60);
}

}  // namespace notify
