#pragma once
// What is new since the last run: a download with --since-last starts where the last run of the
// same download for the same place ended without an error, less a day for invoices registered
// late (what a day's overlap brings again is already saved), and ends now.
#include <string>

#include "cli/common/options.hpp"
#include "cli/journal/job.hpp"
#include "util/error.hpp"

namespace cli {

// The journal's key of the place a download of kind writes to: its output folder as the
// platform resolves it, or the output file in its resolved folder. Empty when none is named.
std::string placeKey(const Options& options, journal::JobKind kind);

// With --since-last, sets the range: from the end of the last run of kind (same environment,
// key id, subject type, format and place) less a day, or --range-from when there is none yet,
// to now. Errors: no earlier run and no --range-from, the journal turned off or unreadable.
util::Status sinceLastRange(Options& options, journal::JobKind kind);

}  // namespace cli
