#pragma once
// What the journal holds of one job of the service: an invoice upload, a batch upload or an
// invoice download, from the moment before its starting request goes out to its outcome.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli::journal {

enum class JobKind { uploadInvoice, uploadBatch, downloadInvoices };
// "upload-invoice", "upload-batch", "download-invoices": the command without its dashes.
std::string_view nameOf(JobKind kind);
std::optional<JobKind> jobKindNamed(std::string_view name);

// Where a job stands. A job still "sending" or "taken" has no known outcome: its starting
// request may have reached the service (the run was killed, the answer was lost, the wait
// failed or timed out).
enum class JobState {
    sending,   // recorded; the starting request was about to go out
    notTaken,  // the starting call failed before the service could take the job
    taken,     // the service took the job; its outcome has not come
    ended,     // the outcome came
};
std::string_view nameOf(JobState state);
std::optional<JobState> jobStateNamed(std::string_view name);

// One invoice of an upload's outcome, as the service reported it.
struct InvoiceStatus {
    std::int32_t statusCode = 0;
    std::string statusDescription;
    std::optional<std::string> statusDetails;
    std::optional<std::string> invoiceNumber;
    std::optional<std::string> ksefNumber;
    std::optional<std::string> acquisitionDate;  // RFC 3339, as the service sent it
};

// A file that a download wrote for one invoice.
struct SavedFile {
    std::string ksefNumber;
    std::string folder;    // the platform's key of the output folder's absolute path
    std::string fileName;  // the file's name in that folder
    std::string format;  // "xml", "html" or "pdf"
    std::uint64_t size = 0;
    std::string sha256;
    std::string lang{};  // a rendering's language ("en", "pl"); empty for XML
};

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
    std::int64_t savedFiles = 0;  // files written by a download
};

// How a job ended, in the words of the history and of the guard against sending twice.
enum class Outcome {
    accepted,       // ended, every invoice with status 200
    partAccepted,   // ended, some invoices with status 200, none still in process
    rejected,       // ended, every invoice with a status other than 0, 100, 150 and 200
    unknown,        // no outcome, or one without invoices or with one still in process (100,
                    // 150) or without status (0): the job may be in the service
    notSent,        // the service did not take the job
    downloaded,     // a download whose archive came and was saved
    failed,         // a download whose archive came but could not be saved whole
};
Outcome outcomeOf(const Job& job);
// How many of an upload's invoices the service accepted (status 200).
std::size_t acceptedCount(const Job& job);
std::string_view nameOf(Outcome outcome);

}  // namespace cli::journal
