#pragma once
// What the invoice and the batch upload share: the journal's guard and record, the wait for
// the job's outcome (of a job sent now, or of one resumed by its id), the status lines and
// the UPO file.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/common/options.hpp"
#include "cli/journal/invoice_key.hpp"
#include "cli/journal/job.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"
#include "util/sha256.hpp"

namespace cli {

// The outcome of either kind of upload: the invoices in the service's order.
struct UploadOutcome {
    std::vector<client::InvoiceInfo> invoices;
    std::string sessionId;
    std::optional<std::string> upo;  // Base64, as the service sent it
};

struct UploadJob {
    journal::JobKind kind;
    // One question about the job's outcome.
    std::function<util::Result<UploadOutcome>(const std::string& uploadId)> poll;
};

// Sends the upload under its new id; the service's Result flag.
using StartUpload = std::function<util::Result<bool>(const std::string& uploadId)>;

// What the guard knows of an upload's file: its digest, none when it could not be read here
// (the starting call then reports why, and sends nothing), and KSeF's duplicate key of each
// FA(3) invoice it holds (none for a file that is no FA(3) invoice).
struct UploadInput {
    std::optional<util::FileDigest> digest;
    std::vector<journal::InvoiceKey> keys;
};

// What became of a new upload: the id it went under (empty when the run stopped before it had
// one), and its outcome when the wait brought one.
struct SentUpload {
    std::string id;
    std::optional<UploadOutcome> outcome;
};

// A new upload of options.inFile; sent, when given, learns what became of it.
int sendUpload(Options& options, client::BrisvalClient& c, const UploadJob& job, const StartUpload& start,
               const UploadInput& input, SentUpload* sent = nullptr);
// The wait for the upload options.uploadId, started earlier; sends nothing.
int resumeUpload(Options& options, client::BrisvalClient& c, const UploadJob& job);

}  // namespace cli
