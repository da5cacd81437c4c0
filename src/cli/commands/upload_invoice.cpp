// --upload-invoice: sends one invoice file as an upload job, waits for its outcome, prints the
// invoice's status and saves the UPO. With --upload-id it waits for a job sent earlier.
#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/invoice_check.hpp"
#include "cli/jobs/invoice_upload.hpp"
#include "util/file.hpp"

namespace cli {

int uploadInvoice(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (!options.uploadId.empty()) return resumeUpload(options, *c, invoiceJob(*c));
    if (options.inFile.empty()) return fail("input file not specified");
    const auto invoice = util::readFile(options.inFile);
    if (!invoice) return fail(invoice.error());
    if (options.check)
        if (auto checked = passesCheck(options.inFile, CheckAs::invoice); !checked) return fail(checked.error());

    return sendInvoice(options, *c, *invoice);
}

}  // namespace cli
