/*
 * Converts between date text and timestamps and keeps ranges out of the future. Parsing checks the
 * shape and the calendar by hand before the local zone is applied, so a malformed date never
 * reaches the conversion. The overloads without now read the clock and pass it on.
 */
#include "cli/dates.hpp"

#include <fmt/format.h>

#include "util/platform.hpp"

namespace cli {

namespace {

// Exactly n ASCII digits at pos.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    // On failure out may hold a partial number; parseDateTime drops the whole record then.
    if (pos + n > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // "07" gives 0, then 0 * 10 + 7 = 7. Signs and spaces fail the test above, so the result
        // is never negative.
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool parseLayout(std::string_view s, util::CivilTime& c) {
    // The size test must stay first: it keeps the direct indexing up to s[16] inside the text. The
    // month is checked before daysInMonth uses it. Hour, minute and second need no lower bound,
    // and a second of 60 is refused.
    return s.size() == 19 && digits(s, 0, 4, c.year) && s[4] == '-' && digits(s, 5, 2, c.month) && s[7] == '-' &&
           digits(s, 8, 2, c.day) && s[10] == ' ' && digits(s, 11, 2, c.hour) && s[13] == ':' &&
           digits(s, 14, 2, c.minute) && s[16] == ':' && digits(s, 17, 2, c.second) && c.month >= 1 &&
           c.month <= 12 && c.day >= 1 && c.day <= util::daysInMonth(c.year, c.month) && c.hour <= 23 &&
           c.minute <= 59 && c.second <= 59;
}

}  // namespace

util::Result<util::Timestamp> parseDateTime(std::string_view date, std::string_view timeOfDay) {
    const std::string text = fmt::format("{} {}", date, timeOfDay);
    util::CivilTime c;
    if (!parseLayout(text, c))
        return util::failure(fmt::format("parsing time \"{}\": want yyyy-mm-dd hh:mm:ss", text));
    return util::platform::fromLocalCivil(c);
}

std::string toDateString(const util::Timestamp& t) {
    const util::CivilTime c = util::civil(t);
    // Padding keeps the width fixed: 5 March 2024 gives 2024-03-05.
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

bool validRange(const util::Timestamp& from, const util::Timestamp& to) {
    // A reversed range is refused without reading the clock.
    if (before(to, from)) return false;
    return validRange(from, to, util::platform::now());
}

bool validRange(const util::Timestamp& from, const util::Timestamp& to, const util::Timestamp& now) {
    return !before(to, from) && !before(now, from) && !before(now, to);
}

util::Timestamp capFutureToNow(const util::Timestamp& t) { return capFutureToNow(t, util::platform::now()); }

util::Timestamp capFutureToNow(const util::Timestamp& t, const util::Timestamp& now) {
    util::Timestamp cap;
    cap.unixSeconds = now.unixSeconds - 10;
    cap.nanos = 0;
    // The offset is looked up for the capped second, not for now, because a clock change may lie
    // between them.
    cap.offsetSeconds = util::platform::localOffsetAt(cap.unixSeconds);
    return before(cap, t) ? cap : t;
}

}  // namespace cli
