#pragma once
// The report of a run for scripts (--report FILE): what the console shows of the run, kept as
// it goes and written as one JSON document when it ends (its schema: docs/report.schema.json).
// Handlers and jobs reach the report of their own run through runReport(), which is none when
// the run asked for no report: they then pay nothing, not even a digest.
//
//   if (RunReport* report = runReport()) report->fileWritten(outFile, bytes);
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/console.hpp"
#include "cli/journal/job.hpp"
#include "client/model_invoice_info.hpp"
#include "record/json.hpp"
#include "util/sha256.hpp"
#include "util/timestamp.hpp"

namespace cli {

// The version of the report's form: a script reads the keys of this version.
inline constexpr int kReportVersion = 1;

// An invoice as the run showed it: an upload's status of it, or the file a download saved it
// in. What the run did not learn stays none (null).
struct ReportedInvoice {
    std::optional<std::string> invoiceNumber;
    std::optional<std::string> ksefNumber;
    std::optional<int> statusCode;
    std::optional<std::string> statusDescription;
    std::optional<std::string> statusDetails;
    std::optional<std::string> acquisitionDate;  // RFC 3339
    std::optional<std::string> file;             // where a download saved it
    std::optional<bool> alreadySaved;            // the file was there before this run
    // From a download's metadata: who sold, and the gross amount in its currency.
    std::optional<std::string> seller;
    std::optional<std::string> sellerNip;
    std::optional<double> grossAmount;
    std::optional<std::string> currency;
    std::optional<std::string> issueDate;  // as the metadata has it ("2026-12-18")
};

// A file the run wrote; size and SHA-256 none for a device or a pipe, which cannot be read back.
struct ReportedFile {
    std::string path;
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;
};

// A request tried again: why, the try that follows of how many at most, and the pause before it.
struct ReportedRetry {
    std::string at;  // RFC 3339, when the pause began
    std::string reason;
    std::optional<int> httpStatus;  // none: no answer came
    int attempt = 0;
    int attempts = 0;
    std::int64_t waitMilliseconds = 0;
};

// The range of dates a download asked for, both ends included; sinceLast: it began where the
// last run into the same place ended, less a day's overlap.
struct ReportedRange {
    util::Timestamp from, to;
    bool sinceLast = false;
};

// One company of a run for many (--profile with a list, or all): how its own run ended.
struct ReportedCompany {
    std::string profile;
    int exitStatus = 0;
    std::string summary;                        // its summary line
    std::optional<std::string> error;           // its error line's text, none when it had none
    std::optional<record::OrderedJson> report;  // its own run's report, none when it left none
};

// Who ran and how, as known when the run ends.
struct RunIdentity {
    std::string program;
    std::string programVersion;
    std::string command;
    std::string profile;  // empty: none
    std::string environment;
    std::string keyId;  // empty: none
};

// What a report has learnt of its run so far.
struct ReportState {
    struct Failure {
        std::string text;
        std::optional<std::string> cause;
    };
    struct Job {
        journal::JobKind kind;
        std::string id;
    };

    util::Timestamp startedAt;
    std::optional<Failure> failure;
    std::optional<Job> job;        // the last of serviceJobs
    std::vector<Job> serviceJobs;  // every job of the service the run started or resumed
    std::optional<std::string> sessionId;
    std::vector<ReportedInvoice> invoices;
    std::vector<ReportedFile> files;
    std::optional<std::uint64_t> metadataRows;
    std::optional<ReportedRange> range;
    std::vector<journal::Job> jobs;
    std::vector<ReportedRetry> retries;
    std::vector<ReportedCompany> companies;
};

// The keys of one object of the report, in the order written: "" for the document itself, or
// the key under which the object (or each object of its list) stands ("invoices", "error",
// ...). Each key is one row of the writer's tables; the test of the tables reads the schema.
std::vector<std::string_view> reportKeysOf(std::string_view object);

class RunReport {
public:
    explicit RunReport(util::Timestamp startedAt) { state_.startedAt = startedAt; }

    void invoiceStatus(const client::InvoiceInfo& info);
    void invoiceSaved(ReportedInvoice invoice) { state_.invoices.push_back(std::move(invoice)); }
    void job(journal::JobKind kind, const std::string& id);
    void session(const std::string& id) { state_.sessionId = id; }
    // A file written whole from bytes.
    void fileWritten(const std::string& path, std::string_view bytes);
    // A file of known size and digest, for one that is never held whole.
    void fileWritten(const std::string& path, const util::FileDigest& digest);
    // A file written by other means: it is read back for its digest when it is a regular file.
    void fileWrittenAt(const std::string& path);
    void metadataRows(std::uint64_t rows) { state_.metadataRows = rows; }
    void range(ReportedRange range) { state_.range = range; }
    void jobsListed(std::span<const journal::Job> jobs) { state_.jobs.assign(jobs.begin(), jobs.end()); }
    void retried(ReportedRetry retry) { state_.retries.push_back(std::move(retry)); }
    void company(ReportedCompany company) { state_.companies.push_back(std::move(company)); }
    // The error line of the run (its first, should there be more) and its cause line.
    void failed(const std::string& text, const std::optional<std::string>& cause);

    // The document, indented by two spaces and ending in a newline.
    std::string json(const RunIdentity& run, int exitStatus, const util::Timestamp& endedAt) const;

private:
    ReportState state_;
};

// The report of the run on this thread; none when it asked for none.
RunReport* runReport();

// Makes report the one of the run on this thread while it lives, its error lines included; a
// run on another thread has a report of its own. The one before comes back when it ends.
class ReportScope {
public:
    explicit ReportScope(RunReport& report);
    ~ReportScope();
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    RunReport* outer_;
    FailureListener failures_;
};

}  // namespace cli
