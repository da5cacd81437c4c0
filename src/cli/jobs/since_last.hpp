#pragma once
// What is new since the last run: a download with --since-last starts where the last run of the
// same download for the same place ended without an error, less a day for invoices registered
// late (what a day's overlap brings again is already saved), and ends now.
#include <optional>
#include <string>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/journal/job.hpp"
#include "util/error.hpp"
#include "util/timestamp.hpp"

namespace cli {

// The journal's key of the place a download of kind writes to: its output folder as the
// platform resolves it, or the output file in its resolved folder. Empty when none is named.
std::string placeKey(const Options& options, journal::JobKind kind);

// A part of a date range, both ends included.
struct RangeWindow {
    util::Timestamp from, to;
};
// The range of options as the service is asked for it: whole, or with --since-last in windows of
// at most three months (each from a local day and time to the same three months later, less a
// second), since a gap since the last run may be longer than the service accepts.
std::vector<RangeWindow> rangeWindows(const Options& options);
// Three calendar months after t in the local zone, less a second: the end of t's window.
util::Timestamp windowEnd(const util::Timestamp& t);

// The end of a place's chain: what the runs saved into the place hold without a gap, given
// those runs (each with its whole range saved there) in the order they were started. The chain
// begins with the first of them and moves only by a run that starts at or before its end (a
// second after it: windows follow each other so) and ends after it; a run of a later range
// never moves it. None without a run.
std::optional<util::Timestamp> chainEnd(const std::vector<journal::Job>& saved);

// With --since-last, sets the range: from the end of the chain of the runs of kind saved into
// the place (same environment, key id, subject type, format and place) less a day, or
// --range-from when there is none yet, to now. Errors: no earlier run and no --range-from, the
// journal turned off or unreadable.
util::Status sinceLastRange(Options& options, journal::JobKind kind);

}  // namespace cli
