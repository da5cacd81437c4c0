#include "cli/front/run.hpp"

#include "cli/front/scan.hpp"
#include "cli/front/usage.hpp"

namespace cli {

int runWith(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands) {
    if (args.size() < 2) return printUsage();
    // Help (also the command of a run without one) and version are answered here.
    std::vector<CommandRow> table{
        {"--help", "-h", [](Options&) { printUsage(); return 0; }},
        {"--version", "-v", [&args](Options&) { printVersion(args.front()); return 0; }},
    };
    table.insert(table.end(), commands.begin(), commands.end());
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (const auto stopped = scanArguments(rest, options, table)) return *stopped;
    for (const CommandRow& row : table) {
        if (row.name != options.command) continue;
        options.formats = row.formats;
        return row.handler(options);
    }
    return printUsage();
}

}  // namespace cli
