#pragma once
// A run for many companies (--profile acme,beta or --profile all): each company's run is a
// child process of its own, exactly the run for that company alone, up to --jobs at once. Their
// lines come out whole, each behind "[NAME] ", and the run ends with a summary line per company.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/front/command_table.hpp"

namespace cli {

// The variable of the environment that tells one company's run of a run for many the process id
// of that run, with which it ends.
inline constexpr std::string_view kParentRunVariable = "BRISVAL_PARENT_RUN";

// Whether options name many companies rather than one.
bool forManyCompanies(const Options& options);

// Runs the command for every company that options name, args being the words after the
// invocation name. 0 when every company's run succeeded, else 2; one failing company never
// stops the others.
int runCompanies(const std::vector<std::string>& args, const Options& options, std::span<const CommandRow> commands);

}  // namespace cli
