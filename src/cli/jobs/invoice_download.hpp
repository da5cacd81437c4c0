#pragma once
// An invoice download job: the archive of a date range ordered (or one ordered earlier
// resumed by its id), waited for, and saved into the output folder invoice by invoice.
#include <string>

#include "cli/common/options.hpp"
#include "cli/jobs/job_log.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"
#include "util/temp_file.hpp"

namespace cli {

// The run's download: the options, the client, the journal's record of the job, and the
// output folder as the journal keys it.
struct Download {
    const Options& options;
    client::BrisvalClient& c;
    JobLog& log;
    std::string folder;
};

// Waits for the archive of the job (ordered now, or earlier when resumed by
// options.downloadId); it arrives in a temporary file, which goes away with its owner. The job
// is in the journal before the order goes out.
util::Result<util::TempFile> fetchArchive(const Download& d);

// From the archive on. The archive goes into a staging folder of the run's own, and every
// file leaves it for the output folder by a move that never replaces: a file that was there
// before stays as it was. Whatever the outcome, what the archive brought ends up there too.
util::Status saveArchive(const Download& d, util::TempFile& archive);

// The journal's key of the output folder: its path as this platform resolves it (links
// followed; on Windows trimmed and in its case on disk), compared as this platform compares.
std::string folderKey(const std::string& outDir);

}  // namespace cli
