#include "cli/front/run.hpp"

#include "cli/front/scan.hpp"
#include "cli/front/usage.hpp"

namespace cli {

int runWith(const std::vector<std::string>& args, Options& options, const Handlers& handlers) {
    if (args.size() < 2) return printUsage();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (const auto stopped = scanArguments(rest, options)) return *stopped;
    switch (options.command) {
        case Command::help:
            printUsage();
            return 0;
        case Command::version:
            printVersion(args.front());
            return 0;
        case Command::uploadInvoice: return handlers.uploadInvoice(options);
        case Command::uploadBatch: return handlers.uploadBatch(options);
        case Command::downloadMetadata: return handlers.downloadMetadata(options);
        case Command::downloadInvoices: return handlers.downloadInvoices(options);
        case Command::invoiceVisualize: return handlers.visualizeInvoice(options);
        case Command::upoVisualize: return handlers.visualizeUPO(options);
    }
    return printUsage();
}

}  // namespace cli
