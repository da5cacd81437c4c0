// --download-invoices: orders an archive of the invoices of a date range, waits for it,
// unpacks it into the output directory and names or renders every invoice.
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/commands/invoice_paths.hpp"
#include "cli/commands/wait_for_result.hpp"
#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/new_client.hpp"
#include "cli/output/file_naming.hpp"
#include "cli/output/unzip.hpp"
#include "util/file.hpp"
#include "util/file_ops.hpp"
#include "util/ascii.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

util::Status checkOptions(const Options& options) {
    if (auto range = checkRange(options); !range) return range;
    if (options.format != Format::html && options.format != Format::pdf && options.format != Format::xml)
        return util::failure(fmt::format("unsupported output format: {}", nameOf(options.format)));
    if (options.outDir.empty()) return util::failure("output directory not specified");
    return {};
}

// Orders the archive and waits for it; its bytes stay in memory.
util::Result<std::string> fetchArchive(const Options& options, client::BrisvalClient& c) {
    const std::string downloadId = util::newUuidV4();
    msg("Invoices download id: {}", downloadId);

    client::BoxDownloadInvoicesRequest request;
    request.DownloadId = downloadId;
    request.Notify = false;
    request.SubjectType = options.subjectType;
    request.Range.From = options.rangeFrom;
    request.Range.To = options.rangeTo;
    msg("Sending download request");
    auto accepted = c.BoxDownloadInvoices(request);
    if (!accepted) return std::unexpected(accepted.error());
    if (!*accepted) return util::failure("the service did not accept the download request");
    msg("Download request sent");

    return waitForResult<std::string>(options, [&] { return c.BoxDownloadInvoicesResult(downloadId); });
}

// Where the archive put the invoice of a KSeF number.
std::string xmlPathOf(const Options& options, const std::string& ksefNumber) {
    return util::joinPath(options.outDir, ksefNumber + ".xml");
}

// Replaces the extracted XML at xmlPath by the service's rendering at newPath.
util::Status render(const Options& options, client::BrisvalClient& c, const std::string& ksefNumber,
                    const std::string& xmlPath, const std::string& newPath) {
    auto xml = util::readFile(xmlPath);
    if (!xml) return std::unexpected(xml.error());
    msg("Generating {}", util::upperAscii(std::string(nameOf(options.format))));

    client::KsefInvoiceVisualizeRequest request;
    request.Offline = false;
    request.InvoiceKsefNumber = ksefNumber;
    request.InvoiceData = b64e(*xml);
    request.OutputFormat = nameOf(options.format);
    request.OutputLanguage = nameOf(options.lang);
    auto rendering = c.KsefInvoiceVisualize(request);
    if (!rendering) return std::unexpected(rendering.error());
    if (auto written = util::writeFile(newPath, *rendering, 0644); !written) return written;
    return util::removeFile(xmlPath);
}

util::Status finishInvoice(const Options& options, client::BrisvalClient& c, RunFileNames& names,
                           const std::string& ksefNumber, const output::Invoice& invoice) {
    // The number becomes a path that is read, renamed and deleted: nothing but a
    // well-formed KSeF number may name a file here.
    if (!isKsefNumber(ksefNumber))
        return util::failure(fmt::format("invalid KSeF number in _metadata.json: {}", util::quote(ksefNumber)));
    const std::string xmlPath = xmlPathOf(options, ksefNumber);

    auto number = output::getNumberFromXML(xmlPath);
    if (!number) return std::unexpected(number.error());
    msg("Invoice number: {}", *number);

    const std::string_view extension = nameOf(options.format);
    auto named = output::newFileName(options.fileName, extension, xmlPath, invoice);
    if (!named) return std::unexpected(named.error());
    auto newPath = names.claim(*named, ksefNumber, extension, xmlPath);
    if (!newPath) return std::unexpected(newPath.error());

    if (options.format == Format::xml) return *newPath == xmlPath ? util::Status{} : util::replaceFile(xmlPath, *newPath);
    return render(options, c, ksefNumber, xmlPath, *newPath);
}

// Every invoice of the index in ascending KSeF-number order (the map's own order), so that
// a run is repeatable and the first of two invoices with one name keeps the plain name.
util::Status finishInvoices(const Options& options, client::BrisvalClient& c) {
    auto index = output::loadMetadata(util::joinPath(options.outDir, "_metadata.json"));
    if (!index) return std::unexpected(index.error());
    RunFileNames names;
    for (const auto& entry : *index)
        if (isKsefNumber(entry.first)) names.waiting(xmlPathOf(options, entry.first));
    for (const auto& [ksefNumber, invoice] : *index) {
        if (auto done = finishInvoice(options, c, names, ksefNumber, invoice); !done) return done;
    }
    return {};
}

}  // namespace

int downloadInvoices(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    // The service is never asked about the future: the end comes back to the present first.
    options.rangeTo = capFutureToNow(options.rangeTo);
    if (auto checked = checkOptions(options); !checked) return fail(checked.error());
    if (auto made = util::platform::makeDirectories(options.outDir, 0755); !made) return fail(made.error());

    msg("Time range:           {} - {}", util::formatDate(options.rangeFrom), util::formatDate(options.rangeTo));
    msg("Subject type:         {}", options.subjectType);
    auto archive = fetchArchive(options, *c);
    if (!archive) return fail(archive.error());
    if (archive->empty()) return fail("no invoices found");

    msg("Invoices downloaded, unzipping");
    if (auto unpacked = output::unzip(*archive, options.outDir); !unpacked) return fail(unpacked.error());

    // The extracted files are already named by KSeF number with the .xml extension.
    const bool asExtracted = options.fileName == output::FileNamePattern::ksefnum && options.format == Format::xml;
    if (!asExtracted) {
        if (auto finished = finishInvoices(options, *c); !finished) return fail(finished.error());
    }

    msg("Invoices saved to:    {}", options.outDir);
    msg("Done");
    return 0;
}

}  // namespace cli
