// Windows side of the local time zone, read from Windows itself.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"

namespace util::platform {

namespace {

// The local zone is read from Windows itself, not from the C runtime: the runtime's
// localtime reads a TZ variable in its own way (TZ=Europe/Warsaw reads as a zone at UTC).
// The zone does not change during one run.
// (A copy each time: some of the zone functions take it by non-const pointer.)
std::optional<DYNAMIC_TIME_ZONE_INFORMATION> localZone() {
    static const auto zone = [] {
        std::optional<DYNAMIC_TIME_ZONE_INFORMATION> info(std::in_place);
        if (::GetDynamicTimeZoneInformation(&*info) == TIME_ZONE_ID_INVALID) info.reset();
        return info;
    }();
    return zone;
}

// FILETIME counts 100 ns ticks since 1601-01-01 UTC.
constexpr std::int64_t kUnixEpochIn1601Seconds = 11'644'473'600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::optional<SYSTEMTIME> systemTimeOf(std::int64_t unixSeconds) {
    if (unixSeconds < -kUnixEpochIn1601Seconds || unixSeconds > 900'000'000'000) return std::nullopt;
    const auto ticks = static_cast<std::uint64_t>((unixSeconds + kUnixEpochIn1601Seconds) * kTicksPerSecond);
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME st{};
    if (!::FileTimeToSystemTime(&ft, &st)) return std::nullopt;
    return st;
}

std::optional<std::int64_t> unixSecondsOf(const SYSTEMTIME& st) {
    FILETIME ft{};
    if (!::SystemTimeToFileTime(&st, &ft)) return std::nullopt;
    const std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kUnixEpochIn1601Seconds;
}

// The local zone's rules of one year (zones change their rules over the years).
std::optional<TIME_ZONE_INFORMATION> zoneRulesOf(int year) {
    auto zone = localZone();
    TIME_ZONE_INFORMATION rules{};
    if (!zone || !::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &*zone, &rules)) return std::nullopt;
    return rules;
}

// The local clock at an instant: the year's rules that apply and the offset east of UTC
// (the wall clock read as if it were UTC, minus the instant); nothing where Windows cannot
// convert the instant.
struct LocalClock {
    TIME_ZONE_INFORMATION rules;
    std::int32_t offsetSeconds;
};

std::optional<LocalClock> localClock(std::int64_t unixSeconds) {
    const auto utc = systemTimeOf(unixSeconds);
    const auto rules = utc ? zoneRulesOf(utc->wYear) : std::nullopt;
    SYSTEMTIME local{};
    if (!rules || !::SystemTimeToTzSpecificLocalTime(&*rules, &*utc, &local)) return std::nullopt;
    const auto asUtc = unixSecondsOf(local);
    if (!asUtc) return std::nullopt;
    return LocalClock{*rules, static_cast<std::int32_t>(*asUtc - unixSeconds)};
}

}  // namespace

std::int32_t localOffsetAt(std::int64_t unixSeconds) {
    const auto clock = localClock(unixSeconds);
    return clock ? clock->offsetSeconds : 0;
}

std::string localZoneAbbreviationAt(std::int64_t unixSeconds) {
    const auto zone = localZone();
    const auto clock = localClock(unixSeconds);
    if (!zone || !clock) return {};
    // Daylight time is in force when the year has it and the offset is its offset.
    const TIME_ZONE_INFORMATION& year = clock->rules;
    const bool daylight = year.DaylightDate.wMonth != 0 && year.DaylightBias != year.StandardBias &&
                          clock->offsetSeconds / 60 == -(year.Bias + year.DaylightBias);
    // Windows names zones in words, and in the user's language; the registry key name is
    // English and stable. Known keys map to the usual abbreviations, others to their capitals
    // ("Russian Standard Time" gives "RST").
    const std::string key = narrow(zone->TimeZoneKeyName);
    struct Known {
        std::string_view key, standard, daylight;
    };
    static constexpr Known kKnown[] = {
        {"Central European Standard Time", "CET", "CEST"},
        {"Central Europe Standard Time", "CET", "CEST"},
        {"W. Europe Standard Time", "CET", "CEST"},
        {"Romance Standard Time", "CET", "CEST"},
        {"E. Europe Standard Time", "EET", "EEST"},
        {"FLE Standard Time", "EET", "EEST"},
        {"GTB Standard Time", "EET", "EEST"},
        {"GMT Standard Time", "GMT", "BST"},
        {"Greenwich Standard Time", "GMT", "GMT"},
        {"UTC", "UTC", "UTC"},
        {"Russian Standard Time", "MSK", "MSK"},
        {"Eastern Standard Time", "EST", "EDT"},
        {"Central Standard Time", "CST", "CDT"},
        {"Mountain Standard Time", "MST", "MDT"},
        {"Pacific Standard Time", "PST", "PDT"},
    };
    for (const auto& k : kKnown) {
        if (k.key == key) return std::string(daylight ? k.daylight : k.standard);
    }
    std::string capitals;
    for (const char c : narrow(daylight ? zone->DaylightName : zone->StandardName)) {
        if (c >= 'A' && c <= 'Z') capitals.push_back(c);
    }
    return capitals;
}

Timestamp fromLocalCivil(const CivilTime& c) {
    // Windows places civil times from 1601 on; the calendar repeats every 400 years, so an
    // earlier one is placed that many cycles later and moved back.
    constexpr std::int64_t kSecondsPer400Years = 146'097LL * 86'400;
    const int cycles = c.year < 1601 ? (1601 - c.year + 399) / 400 : 0;
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(c.year + 400 * cycles);
    local.wMonth = static_cast<WORD>(c.month);
    local.wDay = static_cast<WORD>(c.day);
    local.wHour = static_cast<WORD>(c.hour);
    local.wMinute = static_cast<WORD>(c.minute);
    local.wSecond = static_cast<WORD>(c.second);
    SYSTEMTIME utc{};
    const auto rules = zoneRulesOf(local.wYear);
    // Without a zone the civil time is read as UTC.
    if (!rules || !::TzSpecificLocalTimeToSystemTime(&*rules, &local, &utc)) utc = local;
    Timestamp ts;
    ts.unixSeconds = unixSecondsOf(utc).value_or(0) - cycles * kSecondsPer400Years;
    ts.nanos = c.nanos;
    ts.offsetSeconds = localOffsetAt(ts.unixSeconds);
    return ts;
}

}  // namespace util::platform
