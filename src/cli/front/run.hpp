#pragma once
#include <span>
#include <string>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/front/command_table.hpp"

namespace cli {

// How a run for many companies goes (runCompanies: a child run each), given the words after the
// invocation name.
using ManyCompanies = int (*)(const std::vector<std::string>& args, const Options& options,
                              std::span<const CommandRow> commands);

// Scans args (invocation name first) into options, then prints the usage text or the version
// line or runs the selected command's handler, or, for many companies, many. Returns the exit
// status. Tests pass a table of recording handlers in place of commandTable(), and no many: the
// command's handler then runs once, with the companies in options.
int runWith(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands,
            ManyCompanies many = nullptr);

// runWith, where running out of memory anywhere ends the run with "ERR: out of memory" and
// status 2 instead of an abort.
int runGuarded(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands,
               ManyCompanies many = nullptr);

// The program: sets up the console, reads the process arguments and returns the exit status.
int Run(int argc, char** argv);

}  // namespace cli
