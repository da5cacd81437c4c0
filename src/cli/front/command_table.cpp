#include "cli/front/command_table.hpp"

#include "cli/commands/commands.hpp"

namespace cli {

const std::vector<CommandRow>& commandTable() {
    static const std::vector<CommandRow> rows{
        {"--upload-invoice", {}, uploadInvoice},
        {"--upload-batch", {}, uploadBatch},
        {"--download-metadata", {}, downloadMetadata},
        {"--download-invoices", {}, downloadInvoices},
        {"--invoice-visualize", {}, visualizeInvoice},
        {"--upo-visualize", {}, visualizeUpo},
        {"--history", {}, history},
    };
    return rows;
}

}  // namespace cli
