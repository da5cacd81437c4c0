#pragma once
// The argument scan: every argument is compared, in table order, with the switch names;
// option values are taken verbatim and checked at once.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/front/command_table.hpp"

namespace cli {

// Scans args (without the invocation name) into options; a switch of the commands table
// selects its row (Options::command), the last one wins. Returns the exit status when a
// value check stopped the scan (the usage text or the error line is already written), or
// nothing when the scan went through and the selected command should run.
std::optional<int> scanArguments(const std::vector<std::string>& args, Options& options,
                                 std::span<const CommandRow> commands);

// The words of one company's run of a run for many: args with company as the value of --profile,
// "{profile}" in the values of --out-dir, --out-file and --report replaced by it, and without
// --jobs or a --report without "{profile}" (the run's own). The words are read as the scan reads
// them.
std::vector<std::string> argumentsFor(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                      const std::string& company);

// The words of a run for one profile (--profile NAME): "{profile}" in the values of --out-dir,
// --out-file and --report replaced by the profile's name as it was saved (stored(NAME); NAME
// itself without stored), as in each company's run of a run for many, so that "--profile ACME"
// and "--profile all" name one place. Any other run's words as they are.
std::vector<std::string> withProfileNamed(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                          const std::function<std::string(const std::string&)>& stored = {});

// Whether the words (read as the scan reads them) name many companies: --profile with a list or "all".
bool namesManyCompanies(const std::vector<std::string>& args, std::span<const CommandRow> commands);

// The value of the last switch name in args, read as the scan reads the words; none without one.
std::optional<std::string> valueOf(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                   std::string_view name);

// The files of every --report in args (without the invocation name), each once, in order; an
// empty one is none, and so is, in a run for many, one that names {profile} (each company's own). The words are read as the scan reads them (the word after a switch that
// takes a value is that value, never a switch), but to the end: past a value that stops the
// scan too, so that its run is reported.
std::vector<std::string> reportFilesOf(const std::vector<std::string>& args, std::span<const CommandRow> commands);

// The option switches in the order of the scan, each with its line for --help-more (empty for
// those of the usage text).
struct SwitchLine {
    std::string_view name;
    std::string_view description;
};
std::vector<SwitchLine> optionSwitches();

}  // namespace cli
