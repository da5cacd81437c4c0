// --invoice-visualize and --upo-visualize: the service renders an invoice or a UPO file as
// HTML or PDF, which is saved unchanged.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/retry.hpp"
#include "cli/jobs/run_report.hpp"
#include "client/brisval_client.hpp"
#include "util/ascii.hpp"
#include "util/file.hpp"

namespace cli {

namespace {

// Sends the Base64 document in the command's own request and returns the rendering.
using Render = std::function<util::Result<util::TempFile>(client::BrisvalClient&, std::string base64Document)>;

// Builds the client, checks input file, format and output file in that order, shows format
// and language, reads the input, renders it, writes the rendering unchanged and reports
// "<savedLabel> saved to: <outFile>" and "Done".
int visualize(Options& options, std::string_view savedLabel, const Render& render) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (options.inFile.empty()) return fail("input file not specified");
    if (auto format = checkFormat(options); !format) return fail(format.error());
    if (options.outFile.empty()) return fail("output file not specified");

    msg("Output format:   {}", util::upperAscii(std::string(nameOf(options.format))));
    msg("Output language: {}", util::upperAscii(std::string(nameOf(options.lang))));

    const auto document = util::readFile(options.inFile);
    if (!document) return fail(document.error());
    const std::string base64 = b64e(*document);
    const auto rendering = retrying(retryPlan(options), endingsOf(*c),
                                    [&] { return c->Rendering(render(*c, base64), nameOf(options.format)); });
    if (!rendering) return fail(rendering.error());
    if (auto written = util::writeFileFrom(options.outFile, rendering->file(), 0644); !written)
        return fail(written.error());
    if (RunReport* report = runReport()) report->fileWrittenAt(options.outFile);

    msg("{} saved to: {}", savedLabel, options.outFile);
    msg("Done");
    return 0;
}

}  // namespace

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

int visualizeUPO(Options& options) {
    return visualize(options, "UPO visualization", [&](client::BrisvalClient& c, std::string base64) {
        client::KsefUpoVisualizeRequest request;
        request.UpoData = std::move(base64);
        request.OutputFormat = nameOf(options.format);
        request.OutputLanguage = nameOf(options.lang);
        return c.KsefUpoVisualize(request);
    });
}

}  // namespace cli
