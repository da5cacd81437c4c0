#pragma once
// What the journal holds of one job of the service: an invoice upload, a batch upload or an
// invoice download, from the moment before its starting request goes out to its outcome.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cli::journal {

enum class JobKind { uploadInvoice, uploadBatch, downloadInvoices, downloadMetadata };

// Every kind of job, with the name the journal stores (the command without its dashes) and
// the word of the history's console lines.
struct JobKindRow {
    JobKind kind;
    std::string_view name;
    std::string_view word;
};
inline constexpr auto kJobKinds = std::to_array<JobKindRow>({
    {JobKind::uploadInvoice, "upload-invoice", "invoice"},
    {JobKind::uploadBatch, "upload-batch", "batch"},
    {JobKind::downloadInvoices, "download-invoices", "download"},
    {JobKind::downloadMetadata, "download-metadata", "metadata"},
});

std::string_view nameOf(JobKind kind);
std::optional<JobKind> jobKindNamed(std::string_view name);
// The history's word for the kind.
std::string_view wordOf(JobKind kind);

// The downloads: no outcome per invoice, saved whole or failed.
constexpr bool isDownload(JobKind kind) {
    return kind == JobKind::downloadInvoices || kind == JobKind::downloadMetadata;
}

// Where a job stands. A job still "sending" or "taken" has no known outcome: its starting
// request may have reached the service (the run was killed, the answer was lost, the wait
// failed or timed out).
enum class JobState {
    sending,   // recorded; the starting request was about to go out
    notTaken,  // the starting call failed before the service could take the job
    taken,     // the service took the job; its outcome has not come
    ended,     // the outcome came
    // The answer to its starting call never came, and the service, asked under its id, said it
    // has no such job: not sent, as far as anyone knows, but the service may still have been
    // taking the request, so the next send of its input goes under the same id (a service that
    // has it refuses that as a conflict).
    notFound,
};
std::string_view nameOf(JobState state);
std::optional<JobState> jobStateNamed(std::string_view name);

// The status one invoice of an upload got, as the service reported it.
struct InvoiceStatus {
    std::int32_t statusCode = 0;
    std::string statusDescription;
    std::optional<std::string> statusDetails;
    std::optional<std::string> invoiceNumber;
    std::optional<std::string> ksefNumber;
    std::optional<std::string> acquisitionDate;  // RFC 3339, as the service sent it
};
// The service accepted the invoice: only then has it a KSeF number.
constexpr bool isAccepted(std::int32_t statusCode) { return statusCode == 200; }

// A file that a download wrote for one invoice.
struct SavedFile {
    std::string ksefNumber;
    std::string folder;    // the platform's key of the output folder's absolute path
    std::string fileName;  // the file's name in that folder
    std::string format;    // "xml", "html" or "pdf"
    std::uint64_t size = 0;
    std::string sha256;
    std::string lang{};  // a rendering's language ("en", "pl"); empty for XML
};

struct Job;

// How a job ended, in the words of the history and of the guard against sending twice.
enum class Outcome {
    accepted,      // ended, every invoice with status 200
    partAccepted,  // ended, some invoices with status 200, none still in process
    rejected,      // ended, every invoice with a status other than 0, 100, 150 and 200
    unknown,       // no outcome, or one without invoices or with one still in process (100,
                   // 150) or without status (0): the job may be in the service
    notSent,       // the service did not take the job
    downloaded,    // a download whose archive came and was saved
    failed,        // a download whose archive came but could not be saved whole
};
Outcome outcomeOf(const Job& job);
// How many of an upload's invoices the service accepted (status 200).
std::size_t acceptedCount(const Job& job);
std::string_view nameOf(Outcome outcome);
// The KSeF numbers that the service gave a job's invoices, in their order, separated by spaces.
std::string ksefNumbers(const Job& job);

struct Job {
    std::string id;
    JobKind kind = JobKind::uploadInvoice;
    std::string startedAt;  // RFC 3339 in the local offset of the run
    std::int64_t startedUnix = 0;
    std::string env;
    std::string keyId;
    // The input file of an upload (none for a job resumed without a journal entry).
    std::optional<std::string> inputPath;
    std::optional<std::int64_t> inputSize;
    std::optional<std::string> inputSha256;
    std::optional<std::string> output;  // the UPO file named, or the output folder
    // The order of a download.
    std::optional<std::string> rangeFrom;
    std::optional<std::string> rangeTo;
    std::optional<std::string> subjectType;
    JobState state = JobState::sending;
    std::optional<std::string> endedAt;
    std::optional<std::string> sessionId;
    std::optional<std::string> upoFile;  // where the UPO was saved
    std::optional<std::string> error;    // the last error of a run of this job
    std::vector<InvoiceStatus> invoices;
    std::int64_t savedFiles = 0;         // files written by a download
    std::int64_t retries = 0;            // requests of the job tried again (--retry)
    std::optional<std::string> profile;  // the stored profile the run used, as it is saved
    // A download's --format, and the platform's key of its output folder or file.
    std::optional<std::string> format;
    std::optional<std::string> place;
};

// A value of a job as the journal stores it and the history shows it: none, a number, a text,
// or an upload's invoices (their count in the CSV, their list in the JSON).
using JobValue = std::variant<std::monostate, std::int64_t, std::string, std::span<const InvoiceStatus>>;
// A value that the history derives from the job rather than reads from a member.
using DerivedValue = JobValue (*)(const Job&);
using JobField = std::variant<std::string Job::*, std::optional<std::string> Job::*, std::int64_t Job::*,
                              std::optional<std::int64_t> Job::*, JobKind Job::*, JobState Job::*, DerivedValue>;

// One column of a job. Where a name is empty the column is not in that place.
struct JobColumn {
    std::string_view column;  // in the journal's job table: recorded with the job and read back
    std::string_view csv;     // the history CSV's header
    std::string_view json;    // the history JSON's key
    JobField field;
    std::string_view select{};  // what reads select for a member that the job table does not hold
};

// Every column of a job, in the order in which the history shows them. A new column is a row
// here and a step of the schema that adds it to the job table.
inline constexpr auto kJobColumns = std::to_array<JobColumn>({
    {"started_at", "started_at", "startedAt", &Job::startedAt},
    {"started_unix", "", "", &Job::startedUnix},
    {"kind", "command", "command", &Job::kind},
    {"id", "id", "id", &Job::id},
    {"env", "env", "env", &Job::env},
    {"key_id", "key_id", "keyId", &Job::keyId},
    {"input_path", "input_file", "inputFile", &Job::inputPath},
    {"input_size", "input_size", "inputSize", &Job::inputSize},
    {"input_sha256", "input_sha256", "inputSha256", &Job::inputSha256},
    {"output", "output", "output", &Job::output},
    {"range_from", "range_from", "rangeFrom", &Job::rangeFrom},
    {"range_to", "range_to", "rangeTo", &Job::rangeTo},
    {"subject_type", "subject_type", "subjectType", &Job::subjectType},
    {"state", "", "", &Job::state},
    {"", "outcome", "outcome", +[](const Job& job) -> JobValue { return std::string(nameOf(outcomeOf(job))); }},
    {"", "invoices", "invoices", +[](const Job& job) -> JobValue { return std::span(std::as_const(job.invoices)); }},
    {"", "accepted", "", +[](const Job& job) -> JobValue { return std::int64_t(acceptedCount(job)); }},
    {"", "ksef_numbers", "", +[](const Job& job) -> JobValue { return ksefNumbers(job); }},
    {"session_id", "session_id", "sessionId", &Job::sessionId},
    {"upo_file", "upo_file", "upoFile", &Job::upoFile},
    {"", "saved_files", "savedFiles", &Job::savedFiles,
     "(SELECT count(*) FROM saved_file WHERE saved_file.job_id = job.id)"},
    {"ended_at", "ended_at", "endedAt", &Job::endedAt},
    {"error", "error", "error", &Job::error},
    {"retries", "retries", "retries", &Job::retries},
    {"profile", "profile", "profile", &Job::profile},
    {"format", "format", "format", &Job::format},
    {"place", "", "", &Job::place},
});

// The value that field holds or derives for job.
JobValue valueOf(const Job& job, const JobField& field);

}  // namespace cli::journal
