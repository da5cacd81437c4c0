#include "cli/front/run.hpp"

#include "cli/front/command_table.hpp"
#include "cli/front/companies.hpp"
#include "cli/front/scan.hpp"
#include "cli/front/usage.hpp"
#include "output/xml_encodings.hpp"
#include "util/platform.hpp"

namespace cli {

int runWith(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands,
            ManyCompanies many) {
    if (args.size() < 2) return printUsage();
    // Help (also the command of a run without one) and version are answered here.
    std::vector<CommandRow> table{
        {"--help", "-h",
         [](Options&) {
             printUsage();
             return 0;
         }},
        {"--version", "-v",
         [&args](Options&) {
             printVersion(args.front());
             return 0;
         }},
    };
    table.insert(table.end(), commands.begin(), commands.end());
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (const auto stopped = scanArguments(rest, options, table)) return *stopped;
    // Help and version are the same for every company.
    if (many && forManyCompanies(options) && options.command != "--help" && options.command != "--version")
        return many(rest, options, table);
    for (const CommandRow& row : table) {
        if (row.name != options.command) continue;
        options.formats = row.formats;
        return row.handler(options);
    }
    return printUsage();
}

int Run(int argc, char** argv) {
    util::platform::initConsole();
    output::registerXmlEncodings();
    Options options;
    return runWith(util::platform::utf8Arguments(argc, argv), options, commandTable(), runCompanies);
}

}  // namespace cli
