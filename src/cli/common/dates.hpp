#pragma once
// The date range of the download commands: command-line dates are whole days in the local
// time zone, and the service is never asked about the future.
#include <string_view>

#include "cli/common/options.hpp"
#include "util/error.hpp"
#include "util/timestamp.hpp"

namespace cli {

// date + " " + timeOfDay read strictly as "yyyy-mm-dd hh:mm:ss" in the local zone: exactly
// four digits of year and two of everything else, a day that exists, nothing around it.
util::Result<util::Timestamp> parseDateTime(std::string_view date, std::string_view timeOfDay);

// from not after to, and neither after now (instants compared, whatever the offsets).
bool validRange(const util::Timestamp& from, const util::Timestamp& to);
bool validRange(const util::Timestamp& from, const util::Timestamp& to, const util::Timestamp& now);

// The range checks both download commands make first: "time range not specified" when a
// bound is missing, "invalid time range" (validRange), "subject type not specified".
util::Status checkRange(const Options& options);

// "Time range:" and "Subject type:" lines that a download shows before it starts.
void showRange(const Options& options);

// t, or the current second minus 10 seconds (local zone) when t is later than that.
util::Timestamp capFutureToNow(const util::Timestamp& t);
util::Timestamp capFutureToNow(const util::Timestamp& t, const util::Timestamp& now);

}  // namespace cli
