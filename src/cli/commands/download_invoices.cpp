// --download-invoices: orders an archive of the invoices of a date range, waits for it,
// unpacks it into the output directory and names or renders every invoice. With
// --download-id it waits for an archive ordered earlier instead of ordering one.
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/commands/invoice_paths.hpp"
#include "cli/commands/job_log.hpp"
#include "cli/commands/wait_for_result.hpp"
#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/new_client.hpp"
#include "cli/output/file_naming.hpp"
#include "cli/output/unzip.hpp"
#include "util/file.hpp"
#include "util/ascii.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"
#include "util/sha256.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

// A download resumed by its id needs no range: the job has its own.
util::Status checkOptions(const Options& options) {
    if (options.downloadId.empty()) {
        if (auto range = checkRange(options); !range) return range;
    }
    if (options.format != Format::html && options.format != Format::pdf && options.format != Format::xml)
        return util::failure(fmt::format("unsupported output format: {}", nameOf(options.format)));
    if (options.outDir.empty()) return util::failure("output directory not specified");
    return {};
}

// The run's download: the options, the client, the journal's record of the job, and the
// output folder as the journal keys it.
struct Download {
    const Options& options;
    client::BrisvalClient& c;
    JobLog& log;
    std::string folder;
};

journal::Job jobEntry(const Download& d, const std::string& downloadId) {
    journal::Job entry;
    entry.id = downloadId;
    entry.kind = journal::JobKind::downloadInvoices;
    entry.env = d.options.env;
    entry.keyId = keyIdOf(d.options);
    entry.output = d.options.outDir;
    return entry;
}

// Orders the archive; the job is in the journal before the order goes out.
util::Result<std::string> orderArchive(const Download& d) {
    const Options& options = d.options;
    const std::string downloadId = util::newUuidV4();
    msg("Invoices download id: {}", downloadId);

    journal::Job entry = jobEntry(d, downloadId);
    entry.rangeFrom = util::formatRfc3339(options.rangeFrom).value_or("");
    entry.rangeTo = util::formatRfc3339(options.rangeTo).value_or("");
    entry.subjectType = options.subjectType;
    if (auto begun = d.log.begin(std::move(entry)); !begun) return std::unexpected(begun.error());

    client::BoxDownloadInvoicesRequest request;
    request.DownloadId = downloadId;
    request.Notify = false;
    request.SubjectType = options.subjectType;
    request.Range.From = options.rangeFrom;
    request.Range.To = options.rangeTo;
    msg("Sending download request");
    auto accepted = d.c.BoxDownloadInvoices(request);
    if (auto taken = d.log.started(accepted, d.c, "the service did not accept the download request"); !taken)
        return std::unexpected(taken.error());
    msg("Download request sent");
    return downloadId;
}

// Waits for the archive of the job (ordered now, or earlier when resumed); its bytes stay in
// memory.
util::Result<std::string> fetchArchive(const Download& d) {
    std::string downloadId = d.options.downloadId;
    if (downloadId.empty()) {
        auto ordered = orderArchive(d);
        if (!ordered) return ordered;
        downloadId = std::move(*ordered);
    } else {
        msg("Invoices download id: {}", downloadId);
        if (auto known = d.log.resume(jobEntry(d, downloadId)); !known) return std::unexpected(known.error());
    }
    auto archive = waitForResult<std::string>(d.options, [&] { return d.c.BoxDownloadInvoicesResult(downloadId); });
    if (!archive) return std::unexpected(d.log.ended(archive.error(), d.c));
    return archive;
}

// Where the archive put the invoice of a KSeF number.
std::string xmlPathOf(const Options& options, const std::string& ksefNumber) {
    return util::joinPath(options.outDir, ksefNumber + ".xml");
}

// Tells the journal which file holds the invoice of ksefNumber now.
util::Status noteSaved(const Download& d, const std::string& ksefNumber, const std::string& path,
                       const util::FileDigest& digest) {
    return d.log.fileSaved({ksefNumber, d.folder, util::baseName(path), std::string(nameOf(d.options.format)),
                            digest.size, digest.sha256});
}

util::Status noteSaved(const Download& d, const std::string& ksefNumber, const std::string& path) {
    if (!d.log.journal()) return {};
    auto digest = util::digestFile(path);
    if (!digest) return std::unexpected(digest.error());
    return noteSaved(d, ksefNumber, path, *digest);
}

bool sameBytes(const std::string& path, std::string_view bytes) {
    auto there = util::readFile(path);
    return there && *there == bytes;
}

// The file of an earlier run that still holds this invoice as it was saved: with a journal,
// the file it recorded for the invoice in this folder and format, unchanged since; without
// one, a file at the invoice's XML name with exactly the extracted bytes.
util::Result<std::optional<std::string>> savedBefore(const Download& d, const std::string& ksefNumber,
                                                     const std::string& xmlPath, const std::string& path) {
    if (d.log.journal()) {
        auto saved = d.log.savedBefore(d.folder, std::string(nameOf(d.options.format)), ksefNumber);
        if (!saved) return std::unexpected(saved.error());
        if (!*saved) return std::nullopt;
        const std::string there = util::joinPath(d.options.outDir, (*saved)->fileName);
        auto digest = util::digestFile(there);
        if (!digest || digest->size != (*saved)->size || digest->sha256 != (*saved)->sha256) return std::nullopt;
        return there;
    }
    if (d.options.format != Format::xml || path == xmlPath || !util::platform::pathExists(path)) return std::nullopt;
    auto xml = util::readFile(xmlPath);
    if (!xml) return std::unexpected(xml.error());
    return sameBytes(path, *xml) ? std::optional<std::string>(path) : std::nullopt;
}

// An invoice saved before: its file stays untouched and nothing is asked of the service; the
// copy that the archive brought goes.
util::Status keepSaved(RunFileNames& names, const std::string& savedPath, const std::string& xmlPath) {
    names.keep(savedPath);
    msg("Already saved as {}", savedPath);
    return savedPath == xmlPath ? util::Status{} : util::platform::removeFile(xmlPath);
}

// Replaces the extracted XML at xmlPath by the service's rendering at newPath. occupant is
// the invoice's own name when a file of an earlier run was in the way there: without a
// journal, one with exactly the rendering's bytes counts as saved.
util::Status render(const Download& d, RunFileNames& names, const std::string& ksefNumber, const std::string& xmlPath,
                    const std::string& newPath, const std::optional<std::string>& occupant) {
    const Options& options = d.options;
    auto xml = util::readFile(xmlPath);
    if (!xml) return std::unexpected(xml.error());
    msg("Generating {}", util::upperAscii(std::string(nameOf(options.format))));

    client::KsefInvoiceVisualizeRequest request;
    request.Offline = false;
    request.InvoiceKsefNumber = ksefNumber;
    request.InvoiceData = b64e(*xml);
    request.OutputFormat = nameOf(options.format);
    request.OutputLanguage = nameOf(options.lang);
    auto rendering = d.c.KsefInvoiceVisualize(request);
    if (!rendering) return std::unexpected(rendering.error());
    if (occupant && !d.log.journal() && sameBytes(*occupant, *rendering)) return keepSaved(names, *occupant, xmlPath);
    if (auto written = util::writeFile(newPath, *rendering, 0644); !written) return written;
    if (auto removed = util::platform::removeFile(xmlPath); !removed) return removed;
    if (!d.log.journal()) return {};
    return noteSaved(d, ksefNumber, newPath, {rendering->size(), util::sha256Hex(*rendering)});
}

util::Status finishInvoice(const Download& d, RunFileNames& names, const std::string& ksefNumber,
                           const output::Invoice& invoice) {
    const Options& options = d.options;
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
    auto before = savedBefore(d, ksefNumber, xmlPath, *named);
    if (!before) return std::unexpected(before.error());
    if (*before) return keepSaved(names, **before, xmlPath);

    // A file of an earlier run, or of the user, is never replaced: it is in the way.
    const auto inTheWay = [&](const std::string& path) { return path != xmlPath && util::platform::pathExists(path); };
    auto newPath = names.claim(*named, ksefNumber, extension, xmlPath, inTheWay);
    if (!newPath) return std::unexpected(newPath.error());
    const std::optional<std::string> occupant =
        *newPath != *named && inTheWay(*named) ? std::optional<std::string>(*named) : std::nullopt;

    if (options.format != Format::xml) return render(d, names, ksefNumber, xmlPath, *newPath, occupant);
    if (*newPath != xmlPath) {
        if (auto moved = util::platform::replaceFile(xmlPath, *newPath); !moved) return moved;
    }
    return noteSaved(d, ksefNumber, *newPath);
}

// Every invoice of the index in ascending KSeF-number order (the map's own order), so that
// a run is repeatable and the first of two invoices with one name keeps the plain name.
util::Status finishInvoices(const Download& d) {
    auto index = output::loadMetadata(util::joinPath(d.options.outDir, "_metadata.json"));
    if (!index) return std::unexpected(index.error());
    RunFileNames names;
    for (const auto& entry : *index)
        if (isKsefNumber(entry.first)) names.waiting(xmlPathOf(d.options, entry.first));
    for (const auto& [ksefNumber, invoice] : *index) {
        if (auto done = finishInvoice(d, names, ksefNumber, invoice); !done) return done;
    }
    return {};
}

// The extracted files that are final as they are: each "<KSeF number>.xml" at the top.
util::Status noteExtracted(const Download& d, const output::WrittenFiles& written) {
    if (!d.log.journal()) return {};
    for (const auto& [key, entry] : written) {
        if (!entry.ends_with(".xml")) continue;
        const std::string ksefNumber = entry.substr(0, entry.size() - 4);
        if (!isKsefNumber(ksefNumber)) continue;
        if (auto noted = noteSaved(d, ksefNumber, xmlPathOf(d.options, ksefNumber)); !noted) return noted;
    }
    return {};
}

// From the archive on: extraction, then naming or rendering.
util::Status saveArchive(const Download& d, const std::string& archive) {
    if (archive.empty()) return util::failure("no invoices found");
    msg("Invoices downloaded, unzipping");
    auto written = output::unzip(archive, d.options.outDir);
    if (!written) return std::unexpected(written.error());
    // The extracted files are already named by KSeF number with the .xml extension.
    if (d.options.fileName == output::FileNamePattern::ksefnum && d.options.format == Format::xml)
        return noteExtracted(d, *written);
    return finishInvoices(d);
}

// The journal's key of the output folder: its absolute path as this platform compares paths.
std::string folderKey(const std::string& outDir) {
    auto absolute = util::absolutePath(outDir);
    return util::platform::samePathKey(absolute ? *absolute : outDir);
}

}  // namespace

int downloadInvoices(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    // The service is never asked about the future: the end comes back to the present first.
    if (options.downloadId.empty()) options.rangeTo = capFutureToNow(options.rangeTo);
    if (auto checked = checkOptions(options); !checked) return fail(checked.error());
    if (auto made = util::platform::makeDirectories(options.outDir, 0755); !made) return fail(made.error());
    auto log = JobLog::open();
    if (!log) return fail(log.error());
    const Download d{options, *c, *log, folderKey(options.outDir)};

    if (options.downloadId.empty()) {
        msg("Time range:           {} - {}", util::formatDate(options.rangeFrom), util::formatDate(options.rangeTo));
        msg("Subject type:         {}", options.subjectType);
    }
    auto archive = fetchArchive(d);
    if (!archive) return fail(archive.error());
    if (auto saved = saveArchive(d, *archive); !saved) {
        (void)log->downloadEnded(saved.error().message());
        return fail(saved.error());
    }
    if (auto ended = log->downloadEnded(std::nullopt); !ended) return fail(ended.error());

    msg("Invoices saved to:    {}", options.outDir);
    msg("Done");
    return 0;
}

}  // namespace cli
