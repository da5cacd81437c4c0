#pragma once
// The messages of a run, sent when it has ended and its report is known: each --webhook gets
// the report (a chat its headline). A message that cannot go undoes nothing of the run: the
// run's status becomes 2, with an "ERR: webhook <address>: <cause>" line, and the report says
// which went and which did not. Each is tried again as --retry allows.
#include <string>

#include "cli/common/options.hpp"
#include "cli/jobs/run_report.hpp"

namespace cli {

// Sends what options ask for about the run whose report document is document, records each in
// report, and returns the status the run ends with (status, or 2 when a message did not go).
int sendNotices(const Options& options, const std::string& document, RunReport& report, int status);

}  // namespace cli
