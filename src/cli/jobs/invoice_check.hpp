#pragma once
// The check of a file before it is sent (invoice/): an invoice, or a ZIP batch of them read
// entry by entry through output/'s archive reader. Each problem is a line
// "FILE:LINE:COLUMN: what is wrong", FILE the path given or, in a batch, the entry's name.
#include <string>
#include <vector>

#include "util/error.hpp"
#include "util/timestamp.hpp"

namespace cli {

// batch: read as a ZIP batch; invoice: as one invoice sent alone; byContent: a batch when the
// file starts as a ZIP archive does, else an invoice.
enum class CheckAs { invoice, batch, byContent };

// today: the local date. Errors: the file cannot be read.
util::Result<std::vector<std::string>> checkFile(const std::string& path, CheckAs as, const util::CivilTime& today);

// The check of an upload's file (--check): an error whose text is the first problem's line
// when there is one, or why the file cannot be read; checked against today's local date.
util::Status passesCheck(const std::string& path, CheckAs as);

// "1 problem", "3 problems", "0 problems".
std::string problemCount(std::size_t problems);

}  // namespace cli
