// POSIX side of the local time zone: the C library's (TZ and the zone files).
#include <cstdint>
#include <ctime>
#include <string>

#include "util/platform.hpp"

namespace util::platform {

std::int32_t localOffsetAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // Fails when the year does not fit in an int; the offset then reads as 0.
    if (!localtime_r(&t, &tm)) return 0;
    return static_cast<std::int32_t>(tm.tm_gmtoff);
}

std::string localZoneAbbreviationAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || !tm.tm_zone) return {};
    return tm.tm_zone;
}

Timestamp fromLocalCivil(const CivilTime& c) {
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // A negative value has mktime work out itself whether daylight time holds at that civil time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    Timestamp ts;
    ts.unixSeconds = static_cast<std::int64_t>(t);
    ts.nanos = c.nanos;
    // Looked up from the resulting instant, since the offset can change with daylight time.
    ts.offsetSeconds = localOffsetAt(ts.unixSeconds);
    return ts;
}

}  // namespace util::platform
