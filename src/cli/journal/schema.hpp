#pragma once
// The journal's tables. Each version's step brings a journal of the version before it up to
// its own; the file records its version in SQLite's user_version, so a journal made by an
// older program is brought up to date when this one opens it, and one made by a newer
// program is refused rather than misread.
#include <span>
#include <string_view>

namespace cli::journal {

// The SQL of step i takes a journal from version i to version i + 1.
std::span<const std::string_view> schemaSteps();

}  // namespace cli::journal
