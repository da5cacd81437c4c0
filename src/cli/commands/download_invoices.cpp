// --download-invoices: orders an archive of the invoices of a date range, waits for it,
// unpacks it into a staging folder in the output directory, names or renders every invoice
// and moves the results out without replacing any file. With
// --download-id it waits for an archive ordered earlier instead of ordering one.
#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/invoice_download.hpp"
#include "cli/jobs/job_log.hpp"
#include "cli/jobs/place_hold.hpp"
#include "cli/jobs/run_report.hpp"
#include "cli/jobs/since_last.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

// A download resumed by its id needs no range: the job has its own.
util::Status checkOptions(const Options& options) {
    if (options.downloadId.empty()) {
        if (auto range = checkRange(options); !range) return range;
    }
    if (auto format = checkFormat(options); !format) return format;
    if (options.outDir.empty()) return util::failure("output directory not specified");
    return {};
}

// One job: its archive waited for and saved, and its end in the journal.
util::Status downloadOne(const Download& d) {
    auto archive = fetchArchive(d);
    if (!archive) return std::unexpected(archive.error());
    if (auto saved = saveArchive(d, *archive); !saved) {
        (void)d.log.downloadEnded(saved.error().message());
        return saved;
    }
    return d.log.downloadEnded(std::nullopt);
}

}  // namespace

int downloadInvoices(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    // One run at a time into a folder: the next one finds what this one saved.
    auto hold = holdPlace(options.outDir.empty() ? "" : folderPlaceKey(options.outDir), options.outDir);
    if (!hold) return fail(hold.error());
    if (options.downloadId.empty()) {
        if (auto since = sinceLastRange(options, journal::JobKind::downloadInvoices); !since)
            return fail(since.error());
        // The service is never asked about the future: the end comes back to the present first.
        options.rangeTo = capFutureToNow(options.rangeTo);
    }
    if (auto checked = checkOptions(options); !checked) return fail(checked.error());
    RunReport* report = runReport();
    if (report && options.downloadId.empty()) report->range({options.rangeFrom, options.rangeTo, options.sinceLast});
    if (auto made = util::platform::makeDirectories(options.outDir, 0755); !made) return fail(made.error());
    auto log = JobLog::open();
    if (!log) return fail(log.error());
    const Download d{options, *c, *log, folderKey(options.outDir)};

    if (!options.downloadId.empty()) {
        if (auto saved = downloadOne(d); !saved) return fail(saved.error());
    } else {
        // A gap since the last run longer than the service takes comes in windows, a job each.
        for (const RangeWindow& window : rangeWindows(options)) {
            options.rangeFrom = window.from;
            options.rangeTo = window.to;
            showRange(options);
            if (auto saved = downloadOne(d); !saved) return fail(saved.error());
        }
    }

    msg("Invoices saved to:    {}", options.outDir);
    msg("Done");
    return 0;
}

}  // namespace cli
