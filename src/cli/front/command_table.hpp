#pragma once
// The program's commands: one row each, the switch that selects it and the handler that runs it.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "cli/common/options.hpp"

namespace cli {

// Takes the parsed options and returns the exit status.
using Handler = std::function<int(Options&)>;

struct CommandRow {
    std::string_view name;   // the switch; Options::command holds it once the scan chose the row
    std::string_view alias;  // empty when the switch has one name
    Handler handler;
    std::span<const Format> formats{};  // the values of --format it accepts (checkFormat)
    bool namesProfile = false;          // the switch takes the name of the profile it works on
    // The command runs for each company of a list of profiles or "all" (a child run each); any
    // other command given one is a usage problem.
    bool perCompany = false;
};

// The commands that reach the service, in the order of the usage text. Help and version are
// the front's own (runWith).
const std::vector<CommandRow>& commandTable();

}  // namespace cli
