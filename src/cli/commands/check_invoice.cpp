// --check-invoice: checks an invoice file or a ZIP batch as KSeF would before taking it, and
// prints every problem and their count. No key, nothing sent, nothing journaled.
#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/jobs/invoice_check.hpp"
#include "util/platform.hpp"

namespace cli {

int checkInvoice(Options& options) {
    if (options.inFile.empty()) return fail("input file not specified");
    const auto lines = checkFile(options.inFile, CheckAs::byContent, util::civil(util::platform::now()));
    if (!lines) return fail(lines.error());
    for (const std::string& line : *lines) msg(line);
    msg(problemCount(lines->size()));
    return lines->empty() ? 0 : 2;
}

}  // namespace cli
