#pragma once
// The upload of one invoice, as --upload-invoice and --upload-folder send it: its request, its
// job (the status poll), and the send behind the guard (by its bytes and its duplicate key).
#include <string>

#include "cli/common/options.hpp"
#include "cli/jobs/upload_job.hpp"
#include "client/brisval_client.hpp"

namespace cli {

UploadJob invoiceJob(client::BrisvalClient& c);
// Sends invoice, the bytes of options.inFile, as a new upload; sent, when given, learns what
// became of it.
int sendInvoice(Options& options, client::BrisvalClient& c, const std::string& invoice, SentUpload* sent = nullptr);

}  // namespace cli
