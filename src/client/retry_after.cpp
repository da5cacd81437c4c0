/*
 * Reads a wait from a header value by trying two forms in turn, plain seconds first and then a
 * fixed-width date. A date is turned into seconds since 1970 and compared with the caller's clock,
 * so nothing here reads the time itself. Both forms end at the same upper limit.
 */
#include "client/retry_after.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace client {

namespace {

// 30 * 366 * 86400 = 948672000 seconds.
constexpr std::int64_t kLongest = std::int64_t{30} * 366 * 24 * 3600;

// Exactly `width` ASCII digits at text[at].
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width) {
    // Checked before the loop indexes into text.
    if (at + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<std::chrono::seconds> deltaSeconds(std::string_view text) {
    // The test for empty is needed because all_of is true for no characters. Signs and fractions
    // such as "-5" or "1.5" fail here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits beyond what 64 bits hold still ask for a very long wait.
    if (ec == std::errc::result_out_of_range) return std::chrono::seconds(kLongest);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The minimum is taken while the value is still unsigned; cast first, a huge value could turn
    // negative.
    return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(value, kLongest)));
}

// "Sun, 06 Nov 1994 08:49:37 GMT", the day's name matching the date: seconds since 1970.
std::optional<std::int64_t> imfFixdate(std::string_view text) {
    using namespace std::chrono;
    static constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length is tested first because substr throws when it starts past the end. After this the
    // offsets are fixed: day 5, month 8, year 12, hour 17, minute 20, second 23.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    const auto dayName = std::find(kDays.begin(), kDays.end(), text.substr(0, 3));
    const auto monthName = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
    const auto day = digits(text, 5, 2), yearNumber = digits(text, 12, 4);
    const auto hour = digits(text, 17, 2), minute = digits(text, 20, 2), second = digits(text, 23, 2);
    if (dayName == kDays.end() || monthName == kMonths.end() || !day || !yearNumber || !hour || !minute || !second)
        return std::nullopt;
    // Table positions start at 0 and months at 1: "Nov" is at 10 and gives 11. Impossible dates
    // such as 31 February are caught by ok() below.
    const year_month_day date{year{*yearNumber}, month{static_cast<unsigned>(monthName - kMonths.begin() + 1)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // 60 is a leap second, which the date form allows.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const sys_days days{date};
    // c_encoding counts from Sunday as 0, so kDays has to start with "Sun".
    if (weekday{days}.c_encoding() != static_cast<unsigned>(dayName - kDays.begin())) return std::nullopt;
    // For 06 Nov 1994 08:49:37 this is 9075 * 86400 + 8 * 3600 + 49 * 60 + 37 = 784111777.
    return days.time_since_epoch().count() * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value, std::int64_t nowUnix) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (auto delta = deltaSeconds(value)) return delta;
    const auto at = imfFixdate(value);
    if (!at) return std::nullopt;
    // With nowUnix 784111700 that date gives 77 seconds; a later clock would give a negative
    // difference, which becomes 0.
    return std::chrono::seconds(std::clamp<std::int64_t>(*at - nowUnix, 0, kLongest));
}

}  // namespace client
