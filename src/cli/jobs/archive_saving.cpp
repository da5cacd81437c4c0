// Saving an invoice archive: extraction into a staging folder, naming or rendering each
// invoice, and the move of every file into the output folder without replacing any.
#include "cli/jobs/invoice_download.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/common/ksef_number.hpp"
#include "cli/jobs/retry.hpp"
#include "cli/jobs/run_report.hpp"
#include "output/file_name_claims.hpp"
#include "output/file_naming.hpp"
#include "output/invoice_xml.hpp"
#include "output/staging.hpp"
#include "output/unzip.hpp"
#include "util/ascii.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"
#include "util/sha256.hpp"

namespace cli {

namespace {

// Where the invoice of a KSeF number lands as extracted: its name in the output folder.
std::string xmlPathOf(const Options& options, const std::string& ksefNumber) {
    return util::joinPath(options.outDir, ksefNumber + ".xml");
}

// The language that a saved file is in: a rendering's; XML has none.
std::string langOf(const Options& options) {
    return options.format == Format::xml ? std::string() : std::string(nameOf(options.lang));
}

// Tells the journal which file holds the invoice of ksefNumber now.
util::Status noteSaved(const Download& d, const std::string& ksefNumber, const std::string& path,
                       const util::FileDigest& digest) {
    if (!d.log.journal()) return {};
    return d.log.fileSaved({ksefNumber, d.folder, util::baseName(path), std::string(nameOf(d.options.format)),
                            digest.size, digest.sha256, langOf(d.options)});
}

// The file at path holds what the file at from holds (both read in blocks, never whole).
bool sameBytes(const std::string& path, const std::string& from) {
    auto same = util::sameContents(path, from);
    return same && *same;
}

// The file that the journal recorded for this invoice in this folder, format and language,
// when it is unchanged since: the invoice is saved already.
util::Result<std::optional<std::string>> savedBefore(const Download& d, const std::string& ksefNumber) {
    if (!d.log.journal()) return std::nullopt;
    auto saved = d.log.savedBefore(d.folder, std::string(nameOf(d.options.format)), ksefNumber);
    if (!saved) return std::unexpected(saved.error());
    if (!*saved || (*saved)->lang != langOf(d.options)) return std::nullopt;
    const std::string there = util::joinPath(d.options.outDir, (*saved)->fileName);
    auto digest = util::digestFile(there);
    if (!digest || digest->size != (*saved)->size || digest->sha256 != (*saved)->sha256) return std::nullopt;
    return there;
}

// The run's report of a file this run moved into place (there: one with its bytes was there
// already), and of the invoice it holds when it holds one: its number as shown, and who sold
// it for how much as its metadata says, when known.
void reportPlaced(const std::string& path, const util::FileDigest& digest, bool there,
                  const std::string& ksefNumber = {}, const std::optional<std::string>& invoiceNumber = std::nullopt,
                  const output::Invoice* metadata = nullptr) {
    RunReport* report = runReport();
    if (!report) return;
    if (!there) report->fileWritten(path, digest);
    if (ksefNumber.empty()) return;
    ReportedInvoice invoice;
    invoice.invoiceNumber = invoiceNumber;
    invoice.ksefNumber = ksefNumber;
    invoice.file = path;
    invoice.alreadySaved = there;
    if (metadata) {
        if (!invoice.invoiceNumber) invoice.invoiceNumber = metadata->InvoiceNumber;
        invoice.seller = metadata->Seller.Name;
        invoice.sellerNip = metadata->Seller.Nip;
        invoice.grossAmount = metadata->GrossAmount;
        invoice.currency = metadata->Currency;
        invoice.issueDate = metadata->IssueDate;
    }
    report->invoiceSaved(std::move(invoice));
}

// What became of a file offered a name.
enum class Placed { moved, alreadyThere, inTheWay };

// Moves the run's file from to path unless anything has that name: what is there stays,
// whatever it is. A file there with exactly the bytes of from counts as this one (the run's
// copy goes); any other is in the way.
util::Result<Placed> placeAt(const std::string& from, const std::string& path) {
    if (!util::platform::pathExists(path)) {
        auto moved = util::platform::moveIfFree(from, path);
        if (!moved) return std::unexpected(moved.error());
        if (*moved) return Placed::moved;
    }
    if (!sameBytes(path, from)) return Placed::inTheWay;
    if (auto removed = util::platform::removeFile(from); !removed) return std::unexpected(removed.error());
    return Placed::alreadyThere;
}

// Gives the run's file from the first free name from named on (see output::FileNameClaims).
// Whether it was there already comes back in there.
util::Result<std::string> place(output::FileNameClaims& names, const std::string& from, const std::string& named,
                                std::string_view ksefNumber, std::string_view extension, const std::string& ownPath,
                                bool& there) {
    return names.claim(named, ksefNumber, extension, ownPath, [&](const std::string& path) -> util::Result<bool> {
        auto placed = placeAt(from, path);
        if (!placed) return std::unexpected(placed.error());
        there = *placed == Placed::alreadyThere;
        return *placed != Placed::inTheWay;
    });
}

// The service's rendering of the invoice's XML in the chosen format and language.
util::Result<std::string> render(const Download& d, const std::string& ksefNumber, const std::string& xml) {
    const Options& options = d.options;
    msg("Generating {}", util::upperAscii(std::string(nameOf(options.format))));
    client::KsefInvoiceVisualizeRequest request;
    request.Offline = false;
    request.InvoiceKsefNumber = ksefNumber;
    request.InvoiceData = b64e(xml);
    request.OutputFormat = nameOf(options.format);
    request.OutputLanguage = nameOf(options.lang);
    auto rendering = retrying(jobRetryPlan(options, d.log), endingsOf(d.c), [&] {
        return d.c.Rendering(d.c.KsefInvoiceVisualize(request), request.OutputFormat);
    });
    if (!rendering) return std::unexpected(rendering.error());
    std::string bytes;
    if (auto read = util::appendRest(bytes, rendering->file()); !read) return std::unexpected(read.error());
    return bytes;
}

// The files of one run: the staging folder they come from, and the names given out.
struct RunFiles {
    const output::StagingFolder& staging;
    output::FileNameClaims names;
    // The archive's index when the extracted files are final and the run has a report: what
    // the report tells of each invoice.
    std::map<std::string, output::Invoice> index;
    // The index could not be read where the run needs it: it stays in the staging folder.
    bool indexFailed = false;

    std::string staged(const std::string& name) const { return util::joinPath(staging.files(), name); }
};

// The file that goes to the output folder for an invoice, and its digest: the extracted XML
// itself (read in blocks), or its rendering, written beside the archive's files (never among
// them).
struct OutputFile {
    std::string path;
    util::FileDigest digest;
};

util::Result<OutputFile> outputFile(const Download& d, const RunFiles& run, const std::string& ksefNumber,
                                    const std::string& stagedXml) {
    if (d.options.format == Format::xml) {
        auto digest = util::digestFile(stagedXml);
        if (!digest) return std::unexpected(digest.error());
        return OutputFile{stagedXml, std::move(*digest)};
    }
    // The service renders the whole document: it goes in the request whole.
    auto xml = util::readFile(stagedXml);
    if (!xml) return std::unexpected(xml.error());
    auto rendering = render(d, ksefNumber, *xml);
    if (!rendering) return std::unexpected(rendering.error());
    const std::string path =
        util::joinPath(run.staging.root(), fmt::format("{}.{}", ksefNumber, nameOf(d.options.format)));
    if (auto written = util::writeFile(path, *rendering, 0644); !written) return std::unexpected(written.error());
    return OutputFile{path, {rendering->size(), util::sha256Hex(*rendering)}};
}

util::Status finishInvoice(const Download& d, RunFiles& run, const std::string& ksefNumber,
                           const output::Invoice& invoice) {
    const Options& options = d.options;
    // The number becomes a path that is read, renamed and deleted: nothing but a
    // well-formed KSeF number may name a file here.
    if (!isKsefNumber(ksefNumber))
        return util::failure(fmt::format("invalid KSeF number in _metadata.json: {}", util::quote(ksefNumber)));
    const std::string xmlPath = xmlPathOf(options, ksefNumber);
    const std::string stagedXml = run.staged(ksefNumber + ".xml");

    auto number = output::getNumberFromXML(stagedXml);
    if (!number) return std::unexpected(number.error());
    msg("Invoice number: {}", *number);

    const std::string_view extension = nameOf(options.format);
    auto named = output::newFileName(options.fileName, extension, xmlPath, invoice);
    if (!named) return std::unexpected(named.error());
    auto before = savedBefore(d, ksefNumber);
    if (!before) return std::unexpected(before.error());
    if (*before) {
        run.names.keep(**before);
        msg("Already saved as {}", **before);
        reportPlaced(**before, {}, true, ksefNumber, *number, &invoice);
        return util::platform::removeFile(stagedXml);
    }

    auto file = outputFile(d, run, ksefNumber, stagedXml);
    if (!file) return std::unexpected(file.error());
    bool there = false;
    auto path = place(run.names, file->path, *named, ksefNumber, extension, xmlPath, there);
    if (!path) return std::unexpected(path.error());
    if (there) msg("Already saved as {}", *path);
    reportPlaced(*path, file->digest, there, ksefNumber, *number, &invoice);
    if (file->path != stagedXml) {
        if (auto removed = util::platform::removeFile(stagedXml); !removed) return removed;
    }
    return noteSaved(d, ksefNumber, *path, file->digest);
}

// Every invoice of the index in ascending KSeF-number order (the map's own order), so that
// a run is repeatable and the first of two invoices with one name keeps the plain name.
util::Status finishInvoices(const Download& d, RunFiles& run) {
    auto index = output::loadMetadata(run.staged("_metadata.json"));
    if (!index) {
        run.indexFailed = true;
        return std::unexpected(index.error());
    }
    for (const auto& entry : *index)
        if (isKsefNumber(entry.first)) run.names.waiting(xmlPathOf(d.options, entry.first));
    for (const auto& [ksefNumber, invoice] : *index) {
        if (auto done = finishInvoice(d, run, ksefNumber, invoice); !done) return done;
    }
    return {};
}

// The extracted files are final as they are: each "<KSeF number>.xml" at the top.
bool extractedAreFinal(const Options& options) {
    return options.fileName == output::FileNamePattern::ksefnum && options.format == Format::xml;
}

// A file the archive brought that no invoice of the index took: it goes to its own place in
// the output folder, or to a further free name. A top-level "<KSeF number>.xml" is an invoice;
// when its name is final it is the file saved for it.
util::Status publishFile(const Download& d, RunFiles& run, const std::string& relative) {
    const std::string from = run.staged(relative);
    const std::string to = util::joinPath(d.options.outDir, relative);
    if (auto made = util::platform::makeDirectories(util::dirName(to), 0755); !made) return made;
    auto digest = util::digestFile(from);
    if (!digest) return std::unexpected(digest.error());
    const std::string name = util::baseName(relative);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    const std::string stem = name.substr(0, name.size() - (extension.empty() ? 0 : extension.size() + 1));
    const bool invoice = name == relative && extension == "xml" && isKsefNumber(stem);
    // A name made of the KSeF number needs it only once: its alternatives are counted.
    bool there = false;
    auto path = place(run.names, from, to, "", extension, to, there);
    if (!path) return std::unexpected(path.error());
    const bool saved = invoice && extractedAreFinal(d.options);
    const auto known = saved ? run.index.find(stem) : run.index.end();
    reportPlaced(*path, *digest, there, saved ? stem : std::string(), std::nullopt,
                 known == run.index.end() ? nullptr : &known->second);
    return saved ? noteSaved(d, stem, *path, *digest) : util::Status{};
}

// Every file left in the staging folder below relative, in name order, the index aside.
util::Status publishFolder(const Download& d, RunFiles& run, const std::string& relative) {
    const std::string folder = relative.empty() ? run.staging.files() : run.staged(relative);
    auto names = util::platform::directoryEntries(folder);
    if (!names) return std::unexpected(names.error());
    std::sort(names->begin(), names->end());
    for (const auto& name : *names) {
        if (relative.empty() && name == "_metadata.json") continue;
        const std::string path = relative.empty() ? name : util::joinPath(relative, name);
        if (!util::platform::isDirectory(run.staged(path))) {
            if (auto done = publishFile(d, run, path); !done) return done;
        } else if (auto made = util::platform::makeDirectories(util::joinPath(d.options.outDir, path), 0755); !made) {
            return made;
        } else if (auto done = publishFolder(d, run, path); !done) {
            return done;
        }
    }
    return {};
}

// The index of this run replaces the one before it, whole.
util::Status publishIndex(const Download& d, const RunFiles& run) {
    const std::string from = run.staged("_metadata.json");
    if (run.indexFailed || !util::platform::pathExists(from)) return {};
    const std::string to = util::joinPath(d.options.outDir, "_metadata.json");
    if (auto replaced = util::platform::replaceFile(from, to); !replaced) return replaced;
    if (RunReport* report = runReport()) report->fileWrittenAt(to);
    return {};
}

// Extraction into the staging folder, then naming or rendering. The file of an entry whose copy
// failed part-way (damaged, cut, or a full disk) goes at once: it never leaves the staging folder.
util::Status stageAndName(const Download& d, const std::string& archive, RunFiles& run) {
    auto written = output::unzipFile(archive, run.staging.files());
    if (!written) {
        if (const auto* unfinished = written.error().as<output::UnfinishedFile>())
            if (auto removed = util::platform::removeFile(unfinished->target); !removed)
                return std::unexpected(util::Error::withCause(written.error().message(), removed.error()));
        return std::unexpected(written.error());
    }
    if (!extractedAreFinal(d.options)) return finishInvoices(d, run);
    // The report only tells more from it: an index it cannot read changes nothing of the run.
    if (!runReport() || !util::platform::pathExists(run.staged("_metadata.json"))) return {};
    if (auto index = output::loadMetadata(run.staged("_metadata.json"))) run.index = std::move(*index);
    return {};
}

}  // namespace

util::Status saveArchive(const Download& d, util::TempFile& archive) {
    const auto size = util::platform::regularFileSize(archive.file());
    if (size && *size == 0) return util::failure("no invoices found");
    // The archive is read by its name from here on.
    archive.close();
    msg("Invoices downloaded, unzipping");
    auto staging = output::StagingFolder::make(d.options.outDir);
    if (!staging) return std::unexpected(staging.error());
    RunFiles run{*staging, {}, {}};
    const auto named = stageAndName(d, archive.path(), run);
    const auto published = publishFolder(d, run, "");
    const auto indexed = publishIndex(d, run);
    for (const util::Status* step : {&named, &published, &indexed})
        if (!*step) return std::unexpected(staging->shown(step->error()));
    return {};
}

}  // namespace cli
