#include "cli/commands/commands.hpp"
#include "cli/commands/visualize.hpp"

namespace cli {

int visualizeInvoice(Options& options) {
    return visualize(options, "Invoice visualization", [&](client::BrisvalClient& c, std::string base64) {
        client::KsefInvoiceVisualizeRequest request;
        // Without a KSeF number the service renders the invoice as not yet in KSeF.
        request.Offline = options.ksefNumber.empty();
        if (!options.ksefNumber.empty()) request.InvoiceKsefNumber = options.ksefNumber;
        request.InvoiceData = std::move(base64);
        request.OutputFormat = nameOf(options.format);
        request.OutputLanguage = nameOf(options.lang);
        return c.KsefInvoiceVisualize(request);
    });
}

}  // namespace cli
