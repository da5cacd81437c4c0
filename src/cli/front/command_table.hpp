#pragma once
// The program's commands: one row each, the switch that selects it, the handler that runs it,
// where it works and its line in --help-more.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/common/options.hpp"

namespace cli {

// Takes the parsed options and returns the exit status.
using Handler = std::function<int(Options&)>;

struct CommandRow {
    std::string_view name{};   // the switch; Options::command holds it once the scan chose the row
    std::string_view alias{};  // empty when the switch has one name
    Handler handler{};
    std::span<const Format> formats{};  // the values of --format it accepts (checkFormat)
    bool namesProfile = false;          // the switch takes the name of the profile it works on
    // The command runs for each company of a list of profiles or "all" (a child run each); any
    // other command given one is a usage problem.
    bool perCompany = false;
    // The command sends to or asks the service; false for one that works on this machine only
    // (the saved profiles, the journal, a check of a file).
    bool reachesService = true;
    // One line that says what the command does; --help-more shows it for every command that the
    // usage text does not list.
    std::string_view description{};
};

// The program's commands, those of the usage text first and in its order. Help, version and
// --help-more are the front's own (runWith).
const std::vector<CommandRow>& commandTable();

}  // namespace cli
