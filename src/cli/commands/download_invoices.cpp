// Temporary body until the real handler lands; the helper who builds this command replaces
// this file.
#include "cli/commands/commands.hpp"
#include "cli/console.hpp"

namespace cli {

int downloadInvoices(Options&) { return fail("command not available yet"); }

}  // namespace cli
