#pragma once
#include <span>
#include <string>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/front/command_table.hpp"

namespace cli {

// Scans args (invocation name first) into options, then prints the usage text or the version
// line or runs the selected command's handler. Returns the exit status. Tests pass a table of
// recording handlers in place of commandTable().
int runWith(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands);

// The program: sets up the console, reads the process arguments and returns the exit status.
int Run(int argc, char** argv);

}  // namespace cli
