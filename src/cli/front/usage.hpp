#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/front/command_table.hpp"

namespace cli {

// The usage text, exactly as printUsage writes it (without its final newline).
extern const std::string_view kUsageText;

// Writes the usage text and a newline to standard output; returns 1.
int printUsage();
// "<invocation name> <kProgramVersion> (library: <kLibraryVersion>)" on standard output.
void printVersion(std::string_view invocationName);

// Whether the usage text lists the switch name (as a command or an option of its own).
bool inUsageText(std::string_view name);
// The additions: every command of the table and every option switch that the usage text does not
// list, each "  <switch> - <its line>", under "Commands:" and "Options:" (--help-more).
std::string additionsText(std::span<const CommandRow> commands);
// Writes the additions to standard output; returns 0.
int printAdditions(std::span<const CommandRow> commands);

}  // namespace cli
