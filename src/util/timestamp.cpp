/*
 * Converts between an instant with a UTC offset and calendar fields, and reads and writes their
 * text forms. The formatters first split the instant with civil and then lay out the fields;
 * parseRfc3339 goes the other way, checking the fields through parseCivilPrefix before fromCivil
 * builds the instant. The stored seconds stay in UTC throughout: the offset is added only to get
 * local fields and taken off again when an instant is built. No state is kept between calls, but
 * formatWithZone also asks the platform for the local zone.
 */
#include "util/timestamp.hpp"

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>

#include "util/ascii.hpp"
#include "util/platform.hpp"

namespace util {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Rounds down, where plain C++ division rounds toward zero: the quotient is lowered by one when
// there is a remainder and the signs differ. For -1 and 86400 it gives -1, not 0, so the second
// before 1970 falls on the day before. b must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Error parseError(std::string_view text) {
    return Error(fmt::format("parsing time \"{}\" as RFC 3339: invalid format", text));
}

}  // namespace

int daysInMonth(int year, int month) {
    using namespace std::chrono;
    // The library applies the leap year rule: February gives 29 in 2024 and 28 in 2026.
    return static_cast<int>(static_cast<unsigned>(
        year_month_day_last(std::chrono::year(year), month_day_last(std::chrono::month(static_cast<unsigned>(month))))
            .day()));
}

CivilTime civil(const Timestamp& t) {
    using namespace std::chrono;
    const std::int64_t local = t.unixSeconds + t.offsetSeconds;
    const std::int64_t days = floorDiv(local, kSecondsPerDay);
    // Because days was rounded down, secs is within 0..86399 before 1970 too: a local value of -1
    // gives day -1 and 86399, which is 1969-12-31 23:59:59.
    const std::int64_t secs = local - days * kSecondsPerDay;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    CivilTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    c.nanos = t.nanos;
    return c;
}

Timestamp fromCivil(const CivilTime& c, std::int32_t offsetSeconds) {
    using namespace std::chrono;
    // The fields are not checked here, so a caller with outside input has to validate them first,
    // as parseRfc3339 does.
    const sys_days d{year_month_day{std::chrono::year(c.year), std::chrono::month(static_cast<unsigned>(c.month)),
                                    std::chrono::day(static_cast<unsigned>(c.day))}};
    const std::int64_t local = static_cast<std::int64_t>(d.time_since_epoch().count()) * kSecondsPerDay +
                               c.hour * 3600 + c.minute * 60 + c.second;
    // Local time minus the offset is UTC: 01:00 at +3600 is 00:00 UTC. numericOffset keeps its
    // default of false, and parseRfc3339 sets it afterwards.
    return Timestamp{local - offsetSeconds, c.nanos, offsetSeconds};
}

// ---- Text forms ----

bool readDigits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    // n is compared with what is left after pos, since pos + n could wrap around. With n up to 9
    // the value fits an int. After a failure out may hold the digits read so far.
    if (pos > s.size() || n > s.size() - pos) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!isAsciiDigit(s[i])) return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

std::string trimmedFraction(std::int32_t nanos) {
    if (nanos == 0) return {};
    // Padding to nine digits keeps the place value: 50'000'000 becomes ".050000000" and is trimmed
    // to ".05". Zero has already returned, so a non-zero digit stops the trimming before the dot.
    std::string digits = fmt::format(".{:09d}", nanos);
    while (digits.back() == '0') digits.pop_back();
    return digits;
}

bool parseCivilPrefix(std::string_view s, std::string_view separators, CivilTime& c) {
    // The order of the tests matters: the length comes first so that the fixed positions exist,
    // and the month is checked before daysInMonth uses it. Second 60 is refused. Text after the
    // 19th character is left to the caller, and c may be partly filled when the result is false.
    return s.size() >= 19 && readDigits(s, 0, 4, c.year) && s[4] == '-' && readDigits(s, 5, 2, c.month) &&
           s[7] == '-' && readDigits(s, 8, 2, c.day) && separators.find(s[10]) != std::string_view::npos &&
           readDigits(s, 11, 2, c.hour) && s[13] == ':' && readDigits(s, 14, 2, c.minute) && s[16] == ':' &&
           readDigits(s, 17, 2, c.second) && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
           c.day <= daysInMonth(c.year, c.month) && c.hour <= 23 && c.minute <= 59 && c.second <= 59;
}

Result<CivilTime> parseDate(std::string_view s) {
    CivilTime c;
    // The exact length is tested first, which makes the fixed positions valid and rules out
    // trailing text.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !readDigits(s, 0, 4, c.year) || !readDigits(s, 5, 2, c.month) ||
        !readDigits(s, 8, 2, c.day))
        return failure("not in the form yyyy-mm-dd");
    if (c.month < 1 || c.month > 12) return failure("month out of range");
    // Needs the month check above, as daysInMonth takes only 1..12. "2026-02-30" fails here,
    // because 30 is more than 28.
    if (c.day < 1 || c.day > daysInMonth(c.year, c.month)) return failure("day out of range");
    return c;
}

Result<Timestamp> parseRfc3339(std::string_view s) {
    CivilTime c;
    if (!parseCivilPrefix(s, "T", c)) return std::unexpected(parseError(s));
    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        const std::size_t start = ++pos;
        std::int64_t frac = 0;
        int used = 0;
        while (pos < s.size() && isAsciiDigit(s[pos])) {
            // Digits past the ninth are stepped over but not used, so a finer fraction is cut, not
            // rounded, and frac cannot overflow.
            if (used < 9) {
                frac = frac * 10 + (s[pos] - '0');
                ++used;
            }
            ++pos;
        }
        if (pos == start) return std::unexpected(parseError(s));
        // Scales a short fraction to nanoseconds: ".25" leaves frac 25 with two digits used, and
        // seven more tens make it 250'000'000.
        while (used < 9) {
            frac *= 10;
            ++used;
        }
        c.nanos = static_cast<std::int32_t>(frac);
    }
    std::int32_t offset = 0;
    bool numeric = false;
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh = 0, om = 0;
        // readDigits checks its own range, but the colon is read directly and needs the length
        // test before it.
        if (!readDigits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !readDigits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::unexpected(parseError(s));
        // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
        offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        numeric = true;
        pos += 6;
    } else {
        return std::unexpected(parseError(s));
    }
    if (pos != s.size()) return std::unexpected(parseError(s));
    Timestamp t = fromCivil(c, offset);
    t.numericOffset = numeric;
    return t;
}

Result<std::string> formatRfc3339(const Timestamp& t) {
    if (std::abs(t.offsetSeconds) >= 24 * 3600)
        return failure("Time.MarshalJSON: timezone hour outside of range [0,23]");
    const CivilTime c = civil(t);
    // The year is the local one, after the offset: 9999-12-31T23:30:00Z held at +3600 falls in
    // year 10000 and fails.
    if (c.year < 0 || c.year > 9999) return failure("Time.MarshalJSON: year outside of range [0,9999]");
    std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}", c.year, c.month, c.day, c.hour,
                                  c.minute, c.second, trimmedFraction(c.nanos));
    if (t.offsetSeconds == 0) {
        out += "Z";
    } else {
        // The sign is taken from the offset itself, as a is a magnitude: -19800 gives 330 minutes,
        // written "-05:30".
        const int a = std::abs(t.offsetSeconds) / 60;
        out += fmt::format("{}{:02d}:{:02d}", t.offsetSeconds < 0 ? '-' : '+', a / 60, a % 60);
    }
    return out;
}

namespace {

// Writes value as exactly width decimal digits (value < 10^width) ending before end.
char* putDigits(char* end, unsigned value, int width) {
    // Fills from the right and pads with zeros: 7 in width 2 becomes "07".
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return end;
}

}  // namespace

void formatRfc3339Micros(const Timestamp& t, std::string& out) {
    const CivilTime c = civil(t);
    const char sign = t.offsetSeconds < 0 ? '-' : '+';
    const int offsetMinutes = std::abs(t.offsetSeconds) / 60;
    // The fixed layout below has room for four year digits and two offset hour digits, so wider
    // values go through fmt, which lets a field grow.
    if (c.year < 0 || c.year > 9999 || offsetMinutes / 60 > 99) {
        out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}{}{:02}:{:02}", c.year, c.month, c.day, c.hour,
                          c.minute, c.second, c.nanos / 1000, sign, offsetMinutes / 60, offsetMinutes % 60);
        return;
    }
    // Digit by digit: every row of a metadata download formats two of these.
    char text[] = "0000-00-00T00:00:00.000000+00:00";
    // sizeof counts the terminating zero, so end points at that zero, just past the 32 characters.
    char* const end = text + sizeof text - 1;
    const auto at = [&](std::size_t offset) { return text + offset; };
    // Each position is the one just past its field, because putDigits writes backwards: at(7)
    // fills 5 and 6 and leaves the template's dashes alone.
    putDigits(at(4), static_cast<unsigned>(c.year), 4);
    putDigits(at(7), static_cast<unsigned>(c.month), 2);
    putDigits(at(10), static_cast<unsigned>(c.day), 2);
    putDigits(at(13), static_cast<unsigned>(c.hour), 2);
    putDigits(at(16), static_cast<unsigned>(c.minute), 2);
    putDigits(at(19), static_cast<unsigned>(c.second), 2);
    putDigits(at(26), static_cast<unsigned>(c.nanos / 1000), 6);
    *at(26) = sign;
    putDigits(at(29), static_cast<unsigned>(offsetMinutes / 60), 2);
    putDigits(end, static_cast<unsigned>(offsetMinutes % 60), 2);
    out.assign(text, end);
}

std::string formatRfc3339Micros(const Timestamp& t) {
    std::string out;
    formatRfc3339Micros(t, out);
    return out;
}

std::string formatDate(const Timestamp& t) {
    const CivilTime c = civil(t);
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

namespace {

// "+hhmm" / "-hhmm"; seconds of an offset are not shown.
std::string compactOffset(std::int32_t offsetSeconds) {
    const int magnitude = std::abs(offsetSeconds);
    return fmt::format("{}{:02d}{:02d}", offsetSeconds < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

std::string zoneName(const Timestamp& t) {
    // "Z" names UTC itself; "+00:00" is only an offset, named like any other below.
    if (t.offsetSeconds == 0 && !t.numericOffset) return "UTC";
    // The local offset is looked up for this very instant, so summer and winter time are told
    // apart. Only offsets are compared: a time written elsewhere with the same offset gets the
    // local abbreviation too.
    if (t.offsetSeconds == platform::localOffsetAt(t.unixSeconds))
        return platform::localZoneAbbreviationAt(t.unixSeconds);
    return compactOffset(t.offsetSeconds);
}

}  // namespace

std::string formatWithZone(const Timestamp& t) {
    const CivilTime c = civil(t);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} {} {}", c.year, c.month, c.day, c.hour, c.minute,
                       c.second, trimmedFraction(t.nanos), compactOffset(t.offsetSeconds), zoneName(t));
}

}  // namespace util
