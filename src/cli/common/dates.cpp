/*
 * Parses command-line dates strictly into local timestamps, checks the range of a download and
 * prints it. The check and the capping each come as a pair: the short overload reads the clock
 * once and hands it to the one that takes now, which can then be run against a fixed time.
 */
#include "cli/common/dates.hpp"

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "util/platform.hpp"

namespace cli {

namespace {

// Ten characters of date, a space and eight of time make 19. The size test comes first, so longer
// text is refused before the prefix parser sees it.
bool parseLayout(std::string_view s, util::CivilTime& c) { return s.size() == 19 && util::parseCivilPrefix(s, " ", c); }

}  // namespace

util::Result<util::Timestamp> parseDateTime(std::string_view date, std::string_view timeOfDay) {
    const std::string text = fmt::format("{} {}", date, timeOfDay);
    util::CivilTime c;
    if (!parseLayout(text, c)) return util::failure(fmt::format("parsing time \"{}\": want yyyy-mm-dd hh:mm:ss", text));
    return util::platform::fromLocalCivil(c);
}

bool validRange(const util::Timestamp& from, const util::Timestamp& to) {
    if (before(to, from)) return false;
    return validRange(from, to, util::platform::now());
}

bool validRange(const util::Timestamp& from, const util::Timestamp& to, const util::Timestamp& now) {
    return !before(to, from) && !before(now, from) && !before(now, to);
}

util::Status checkRange(const Options& options) {
    // The first failing check gives the message, so a missing bound is reported as missing and not
    // as an invalid range.
    if (options.rangeFrom.isZero() || options.rangeTo.isZero()) return util::failure("time range not specified");
    if (!validRange(options.rangeFrom, options.rangeTo)) return util::failure("invalid time range");
    if (options.subjectType.empty()) return util::failure("subject type not specified");
    return {};
}

void showRange(const Options& options) {
    msg("Time range:           {} - {}", util::formatDate(options.rangeFrom), util::formatDate(options.rangeTo));
    msg("Subject type:         {}", options.subjectType);
}

util::Timestamp capFutureToNow(const util::Timestamp& t) { return capFutureToNow(t, util::platform::now()); }

util::Timestamp capFutureToNow(const util::Timestamp& t, const util::Timestamp& now) {
    util::Timestamp cap;
    // With now at 1000.7 the cap is 990.0: a t of 995 becomes 990, while a t of 985 comes back
    // untouched, with its own offset.
    cap.unixSeconds = now.unixSeconds - 10;
    cap.nanos = 0;
    cap.offsetSeconds = util::platform::localOffsetAt(cap.unixSeconds);
    return before(cap, t) ? cap : t;
}

}  // namespace cli
