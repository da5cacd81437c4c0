/*
 * Collects what a run did into one state and writes it as JSON at the end. A ReportScope puts a
 * report into a thread-local pointer, through which runReport() hands it to code that was not
 * passed it, and also routes error lines to it. The key tables give both the writer's output and
 * the lists of reportKeysOf.
 */
#include "cli/jobs/run_report.hpp"

#include "cli/jobs/report_keys.hpp"
#include "util/json_writer.hpp"
#include "util/platform.hpp"
#include "util/sha256.hpp"

namespace cli {

namespace {

using namespace report_keys;

// Not owned: ReportScope sets and restores it, and a thread without a scope sees null.
thread_local RunReport* current = nullptr;

template <class Source, std::size_t N>
std::vector<std::string_view> keysOf(const std::array<KeyRow<Source>, N>& rows) {
    std::vector<std::string_view> keys;
    for (const KeyRow<Source>& row : rows) keys.push_back(row.key);
    return keys;
}

}  // namespace

std::vector<std::string_view> reportKeysOf(std::string_view object) {
    if (object.empty()) return keysOf(kDocumentKeys);
    if (object == "error") return keysOf(kErrorKeys);
    if (object == "job") return keysOf(kJobKeys);
    if (object == "serviceJobs") return keysOf(kServiceJobKeys);
    if (object == "invoices") return keysOf(kInvoiceKeys);
    if (object == "files") return keysOf(kFileKeys);
    if (object == "retries") return keysOf(kRetryKeys);
    if (object == "companies") return keysOf(kCompanyKeys);
    if (object == "range") return keysOf(kRangeKeys);
    // An unknown name gives an empty list, not an error.
    return {};
}

void RunReport::invoiceStatus(const client::InvoiceInfo& info) {
    ReportedInvoice i;
    i.invoiceNumber = info.InvoiceNumber;
    i.ksefNumber = info.KsefNumber;
    i.statusCode = info.Status.Code;
    i.statusDescription = info.Status.Description;
    i.statusDetails = info.Status.Details;
    if (info.AcquisitionDate) {
        // A date that cannot be formatted stays none and the rest of the invoice is kept.
        if (auto date = util::formatRfc3339(*info.AcquisitionDate)) i.acquisitionDate = *date;
    }
    state_.invoices.push_back(std::move(i));
}

void RunReport::job(journal::JobKind kind, const std::string& id) {
    // Kept twice: job is replaced by each call, serviceJobs grows with it.
    state_.job = ReportState::Job{kind, id};
    state_.serviceJobs.push_back(*state_.job);
}

void RunReport::fileWritten(const std::string& path, std::string_view bytes) {
    state_.files.push_back({path, bytes.size(), util::sha256Hex(bytes)});
}

void RunReport::fileWritten(const std::string& path, const util::FileDigest& digest) {
    state_.files.push_back({path, digest.size, digest.sha256});
}

void RunReport::fileWrittenAt(const std::string& path) {
    ReportedFile f{path, std::nullopt, std::nullopt};
    // Checked before reading, since opening a pipe could block or eat its data. The file is listed
    // even when no digest can be had.
    if (util::platform::isRegularFile(path)) {
        if (auto digest = util::digestFile(path)) {
            f.size = digest->size;
            f.sha256 = digest->sha256;
        }
    }
    state_.files.push_back(std::move(f));
}

void RunReport::failed(const std::string& text, const std::optional<std::string>& cause) {
    // The first failure stays; later ones are dropped together with their causes.
    if (!state_.failure) state_.failure = ReportState::Failure{text, cause};
}

std::string RunReport::json(const RunIdentity& run, int exitStatus, const util::Timestamp& endedAt) const {
    std::string out;
    util::JsonWriter w(out, util::JsonLayout{2});
    object(w, kDocumentKeys, Document{state_, run, exitStatus, endedAt});
    out += '\n';
    return out;
}

RunReport* runReport() { return current; }

ReportScope::ReportScope(RunReport& report)
    : outer_(current),
      failures_(
          [&report](const std::string& text, const std::optional<std::string>& cause) { report.failed(text, cause); }) {
    current = &report;
}

// Nested scopes must end in reverse order and on the thread that made them, or the wrong report
// would come back.
ReportScope::~ReportScope() { current = outer_; }

}  // namespace cli
