#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/common/options.hpp"

namespace cli {

// The handlers Run dispatches to; tests put recording ones in their place.
struct Handlers {
    using Handler = std::function<int(Options&)>;
    Handler uploadInvoice, uploadBatch, downloadMetadata, downloadInvoices, visualizeInvoice, visualizeUPO;
};

// The real command handlers.
Handlers commandHandlers();

// Scans args (invocation name first) into options, then prints the usage text or the version
// line or runs the selected command's handler. Returns the exit status.
int runWith(const std::vector<std::string>& args, Options& options, const Handlers& handlers);

// The program: sets up the console, reads the process arguments and returns the exit status.
int Run(int argc, char** argv);

}  // namespace cli
