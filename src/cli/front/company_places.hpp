#pragma once
// Many companies never share a place: in a run for many, an output folder or file that would be
// one path for two companies (no {profile} in it, or one that names the same place for both) is a
// usage problem, found before any company's run starts.
#include <span>
#include <string>
#include <vector>

#include "cli/front/command_table.hpp"
#include "util/error.hpp"

namespace cli {

// Whether each company of names, with args (the words after the invocation name) as its run
// gets them, has an --out-dir, an --out-file and an --in-dir of its own, compared as the journal
// keys places.
// Error: the line that names the switch, its value and two companies, and says to put {profile}
// in it.
util::Status separatePlaces(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                            const std::vector<std::string>& names);

}  // namespace cli
