// --upload-folder: every *.xml directly in --in-dir is checked, skipped when the journal holds
// it (by its bytes or its invoice's duplicate key) as accepted or without a known outcome, and
// otherwise sent as an invoice upload of its own, one after another, each behind the same
// guard as --upload-invoice; the UPO of each goes to --out-dir as "<file's name>-upo.xml",
// never over a file there. A file that fails does not stop the others. The run ends with one
// line per file and the count; status 0 only when every file was accepted, or skipped as
// accepted before.
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/invoice_keys.hpp"
#include "cli/jobs/invoice_upload.hpp"
#include "cli/jobs/job_log.hpp"
#include "cli/jobs/send_guard.hpp"
#include "invoice/check.hpp"
#include "invoice/document.hpp"
#include "invoice/verification_link.hpp"
#include "util/ascii.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/sha256.hpp"

namespace cli {

namespace {

enum class FileEnd { accepted, skippedAccepted, skippedUnknown, rejected, invalid, failed };

struct FileRow {
    FileEnd end;
    std::string word;    // what the summary says after the name
};

// The invoices to send: the names of the folder's regular *.xml files (any letter case of the
// extension), in byte order.
util::Result<std::vector<std::string>> folderInvoices(const std::string& folder) {
    auto names = util::platform::directoryEntries(folder);
    if (!names) return std::unexpected(names.error());
    std::vector<std::string> invoices;
    for (std::string& name : *names)
        if (name.size() > 4 && util::equalNoCase(std::string_view(name).substr(name.size() - 4), ".xml") &&
            util::platform::isRegularFile(util::joinPath(folder, name)))
            invoices.push_back(std::move(name));
    std::ranges::sort(invoices);
    return invoices;
}

// The KSeF verification link of an accepted invoice; none when its fields do not give one.
std::string linkOf(const Options& options, const std::string& bytes) {
    const invoice::Document d = invoice::readDocument(bytes);
    const invoice::Element* nip = d.first(invoice::kSellerNipPath);
    const invoice::Element* issued = d.first(invoice::kIssueDatePath);
    if (!nip || !issued) return {};
    auto link = invoice::verificationLink(util::trimBlanks(nip->text), util::trimBlanks(issued->text), bytes,
                                          options.env == "test" ? invoice::LinkHost::test : invoice::LinkHost::prod);
    return link ? *link : std::string();
}

FileRow outcomeRow(const Options& options, const SentUpload& sent, const std::string& bytes,
                   const std::string& upo) {
    if (!sent.outcome || sent.outcome->invoices.size() != 1)
        return {FileEnd::failed, sent.id.empty() ? "not sent" : "outcome unknown, upload id " + sent.id};
    const client::InvoiceInfo& info = sent.outcome->invoices.front();
    if (journal::isAccepted(info.Status.Code)) {
        std::string word = fmt::format("accepted, KSeF number {}", info.KsefNumber.value_or(""));
        if (util::platform::pathExists(upo)) word += ", UPO " + upo;
        if (const std::string link = linkOf(options, bytes); !link.empty()) word += ", " + link;
        return {FileEnd::accepted, std::move(word)};
    }
    if (info.Status.Code == 100 || info.Status.Code == 150 || info.Status.Code == 0)
        return {FileEnd::failed, "outcome unknown, upload id " + sent.id};
    return {FileEnd::rejected, fmt::format("rejected, status {} {}{}", info.Status.Code, info.Status.Description,
                                           info.Status.Details ? ": " + *info.Status.Details : std::string())};
}

// One file of the folder: checked, looked up, sent.
FileRow uploadOne(Options& options, client::BrisvalClient& c, JobLog& log, const std::string& name) {
    const std::string path = util::joinPath(options.inDir, name);
    msg("File:         {}", path);
    const auto bytes = util::readFile(path);
    if (!bytes) {
        (void)fail(bytes.error());
        return {FileEnd::failed, bytes.error().message()};
    }
    const auto problems = invoice::checkInvoice(*bytes, util::civil(util::platform::now()), invoice::Place::alone);
    if (!problems.problems.empty()) {
        const invoice::Problem& p = problems.problems.front();
        const std::string line = fmt::format("{}:{}:{}: {}", path, p.at.line, p.at.column, p.text);
        (void)fail(line);
        return {FileEnd::invalid, "not valid, " + line};
    }
    if (journal::Journal* journal = log.journal(); journal && !options.resend) {
        journal::Job job = newJob(options, journal::JobKind::uploadInvoice, "");
        job.inputSha256 = util::sha256Hex(*bytes);
        auto before = lookUpSentBefore(*journal, job, invoiceKeys(*bytes));
        if (!before) {
            (void)fail(before.error());
            return {FileEnd::failed, before.error().message()};
        }
        if (*before) {
            msg("Skipped:      {}", (*before)->line);
            return (*before)->accepted ? FileRow{FileEnd::skippedAccepted, "skipped, accepted before"}
                                       : FileRow{FileEnd::skippedUnknown, "skipped, sent before, outcome unknown"};
        }
    }
    const std::string upo = util::joinPath(options.outDir, name + "-upo.xml");
    if (util::platform::pathExists(upo)) {
        const std::string why = fmt::format("{} is there already, and a run never replaces it", upo);
        (void)fail(why);
        return {FileEnd::failed, "not sent, " + why};
    }
    Options one = options;
    one.inFile = path;
    one.outFile = upo;
    SentUpload sent;
    (void)sendInvoice(one, c, *bytes, &sent);
    return outcomeRow(options, sent, *bytes, upo);
}

std::string countLine(const std::vector<FileRow>& rows) {
    const auto count = [&rows](std::initializer_list<FileEnd> ends) {
        return std::ranges::count_if(rows, [&](const FileRow& r) { return std::ranges::find(ends, r.end) != ends.end(); });
    };
    return fmt::format("{} file{}: {} accepted, {} skipped, {} rejected, {} not valid, {} failed", rows.size(),
                       rows.size() == 1 ? "" : "s", count({FileEnd::accepted}),
                       count({FileEnd::skippedAccepted, FileEnd::skippedUnknown}), count({FileEnd::rejected}),
                       count({FileEnd::invalid}), count({FileEnd::failed}));
}

}  // namespace

int uploadFolder(Options& options) {
    if (options.inDir.empty()) return fail("input folder not specified");
    if (options.outDir.empty()) return fail("output folder not specified");
    if (!util::platform::isDirectory(options.outDir))
        return fail(fmt::format("output folder {} is not a folder", options.outDir));
    const auto names = folderInvoices(options.inDir);
    if (!names) return fail(names.error());
    auto c = newClient(options);
    if (!c) return fail(c.error());
    auto log = JobLog::open();
    if (!log) return fail(log.error());

    std::vector<FileRow> rows;
    for (const std::string& name : *names) rows.push_back(uploadOne(options, *c, *log, name));
    msg("Files:");
    for (std::size_t i = 0; i < rows.size(); ++i) msg("  {}: {}", (*names)[i], rows[i].word);
    msg("{}", countLine(rows));
    const bool allAccepted = std::ranges::all_of(rows, [](const FileRow& r) {
        return r.end == FileEnd::accepted || r.end == FileEnd::skippedAccepted;
    });
    return allAccepted ? 0 : 2;
}

}  // namespace cli
