#pragma once
// A point in time together with the UTC offset it was written or built with, so that it
// can be formatted again in the same offset. Covers years 1 to 9999 and beyond.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

struct CivilTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int32_t nanos = 0;
};

struct Timestamp {
    static constexpr std::int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

    std::int64_t unixSeconds = kZeroUnixSeconds;  // the instant, whole seconds since 1970 UTC
    std::int32_t nanos = 0;                       // 0..999'999'999
    std::int32_t offsetSeconds = 0;               // east of UTC
    // True for a time read with a numeric offset ("+00:00" included), which names a fixed
    // offset rather than UTC; false for "Z" and for times built by the program.
    bool numericOffset = false;

    bool isZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }
    // Same instant (offsets may differ).
    friend bool sameInstant(const Timestamp& a, const Timestamp& b) {
        return a.unixSeconds == b.unixSeconds && a.nanos == b.nanos;
    }
    friend bool before(const Timestamp& a, const Timestamp& b) {
        return a.unixSeconds < b.unixSeconds || (a.unixSeconds == b.unixSeconds && a.nanos < b.nanos);
    }
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// Calendar fields of t in its own offset.
CivilTime civil(const Timestamp& t);
// The instant of civil time c read at the given offset.
Timestamp fromCivil(const CivilTime& c, std::int32_t offsetSeconds);
// Days in the month (month 1..12).
int daysInMonth(int year, int month);

// ---- Text forms ----
// Every way the program reads or writes a time is here, on one digit reader and one
// trimming of fraction digits.

// Reads exactly n ASCII digits at pos into out; false when s holds fewer or another character.
bool readDigits(std::string_view s, std::size_t pos, std::size_t n, int& out);
// The fraction of a second as "." and up to nine digits, trailing zeros trimmed; "" for 0.
std::string trimmedFraction(std::int32_t nanos);

// Reads "yyyy-mm-dd", one of the separator characters and "hh:mm:ss" (exact digit counts) at
// the start of text into c; false unless the date exists and the time is on the 24-hour clock.
bool parseCivilPrefix(std::string_view text, std::string_view separators, CivilTime& c);
// A calendar date written exactly "yyyy-mm-dd". The error says why: "not in the form
// yyyy-mm-dd", "month out of range" or "day out of range".
Result<CivilTime> parseDate(std::string_view text);

// RFC 3339 "yyyy-mm-ddThh:mm:ss[.frac](Z|+hh:mm|-hh:mm)", fraction of any length; only the
// upper-case "T" and "Z" are accepted.
Result<Timestamp> parseRfc3339(std::string_view text);
// RFC 3339 with the fraction trimmed of trailing zeros and "Z" for a zero offset.
// Fails for years outside 0..9999 and offsets of 24 hours or more.
Result<std::string> formatRfc3339(const Timestamp& t);
// "yyyy-mm-ddThh:mm:ss.ffffff+hh:mm" in t's own offset: always six fraction digits
// (microseconds, cut, not rounded) and a numeric offset, "+00:00" for UTC.
std::string formatRfc3339Micros(const Timestamp& t);
// The same text into out, replacing what it held: a text formatted again and again keeps its room.
void formatRfc3339Micros(const Timestamp& t, std::string& out);

// t as "yyyy-mm-dd" in t's own offset.
std::string formatDate(const Timestamp& t);
// "2026-03-05 09:15:30.25 +0100 CET": date, time, the fraction only when not zero (trailing
// zeros trimmed), the offset, then the zone: "UTC" for a zero offset, the local zone's
// abbreviation when the offset is the local one at that instant, else the offset again.
std::string formatWithZone(const Timestamp& t);

}  // namespace util
