// --download-metadata: the metadata of every invoice of a date range, page by page, saved
// as CSV or JSON once the last page has arrived.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/job_log.hpp"
#include "cli/jobs/metadata_conversion.hpp"
#include "cli/jobs/place_hold.hpp"
#include "cli/jobs/retry.hpp"
#include "cli/jobs/run_report.hpp"
#include "cli/jobs/since_last.hpp"
#include "output/metadata_files.hpp"
#include "util/timestamp.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

constexpr std::int32_t kPageSize = 200;
// The service answers a query with 10,000 rows at most, 50 pages of kPageSize; a service that
// still has more after twenty times as many is not paging through a range.
constexpr std::int32_t kMaxPages = 1000;

client::KsefInvoiceMetadataRequest pageRequest(const Options& options, const RangeWindow& window, std::int32_t page) {
    client::KsefInvoiceMetadataRequest request;
    request.SubjectType = options.subjectType;
    request.Range.From = window.from;
    request.Range.To = window.to;
    request.PageOffset = page;  // pages, not rows
    request.PageSize = kPageSize;
    request.SortAsc = true;
    return request;
}

// The run in the journal, so that a later --since-last starts where it ended. A journal that
// cannot take it stops the run before anything is sent, as it stops every command.
class MetadataRecord {
public:
    static util::Result<MetadataRecord> begin(const Options& options) {
        MetadataRecord record;
        auto log = JobLog::open();
        if (!log) return std::unexpected(log.error());
        journal::Job entry = newJob(options, journal::JobKind::downloadMetadata, util::newUuidV4());
        entry.output = options.outFile;
        entry.rangeFrom = util::formatRfc3339(options.rangeFrom).value_or("");
        entry.rangeTo = util::formatRfc3339(options.rangeTo).value_or("");
        entry.subjectType = options.subjectType;
        entry.format = std::string(nameOf(options.format));
        entry.place = placeKey(options, journal::JobKind::downloadMetadata);
        if (auto begun = log->begin(std::move(entry)); !begun) return std::unexpected(begun.error());
        record.log_ = std::move(*log);
        return record;
    }
    // Ends the record with the error and reports it.
    int failed(const util::Error& err) {
        if (log_) (void)log_->downloadEnded(err.message());
        return fail(err);
    }
    int failed(std::string_view message) { return failed(util::Error(std::string(message))); }
    void saved() {
        if (log_) (void)log_->downloadEnded(std::nullopt);
    }

private:
    std::optional<JobLog> log_;
};

// The KSeF numbers of a page's rows, in order: what tells one page from the next.
std::vector<std::string> numbersOf(const client::KsefInvoiceMetadataResponse& page) {
    std::vector<std::string> numbers;
    numbers.reserve(page.Invoices.size());
    for (const auto& row : page.Invoices) numbers.push_back(row.KsefNumber);
    return numbers;
}

// Why paging cannot go on: a page that says there is more but repeats the page before it (the
// next would too), or more pages than any range has.
std::optional<std::string> pagingStuck(std::int32_t page, const std::vector<std::string>& rows,
                                       const std::vector<std::string>& before) {
    if (page > 0 && rows == before)
        return fmt::format("the service sent page {} the same as page {} and said there is more; stopped", page + 1,
                           page);
    if (page + 1 >= kMaxPages)
        return fmt::format("the service still has more after {} pages ({} rows), more than any time range holds; "
                           "stopped",
                           page + 1, static_cast<std::int64_t>(page + 1) * kPageSize);
    return std::nullopt;
}

util::Status checkOptions(const Options& options) {
    if (auto range = checkRange(options); !range) return range;
    if (auto format = checkFormat(options); !format) return format;
    if (options.outFile.empty()) return util::failure("output file not specified");
    return {};
}

}  // namespace

int downloadMetadata(Options& options) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    // One run at a time into a file: the next one starts where this one ended. What a killed
    // run left beside the file is no other run's.
    auto hold = holdPlace(placeKey(options, journal::JobKind::downloadMetadata), options.outFile);
    if (!hold) return fail(hold.error());
    if (*hold) removeStaleWrites(options.outFile);
    if (auto since = sinceLastRange(options, journal::JobKind::downloadMetadata); !since) return fail(since.error());
    // The service is never asked about the future: the end comes back to the present first.
    options.rangeTo = capFutureToNow(options.rangeTo);
    if (auto checked = checkOptions(options); !checked) return fail(checked.error());
    if (RunReport* report = runReport()) report->range({options.rangeFrom, options.rangeTo, options.sinceLast});
    auto record = MetadataRecord::begin(options);
    if (!record) return fail(record.error());

    showRange(options);
    constexpr std::string_view kProgressLine = "Downloading metadata..";
    progress(kProgressLine);
    RetryPlan plan = retryPlan(options);
    plan.notice = interrupting(std::string(kProgressLine));

    // Nothing touches the output file until the last page is in; the rows wait in the form
    // the file takes.
    const auto file = output::metadataFileFor(nameOf(options.format), options.csv);
    if (!file) return fail(fmt::format("unsupported output format: {}", nameOf(options.format)));
    // One record for every row, whose texts keep their room from row to row.
    output::Invoice invoice;
    std::uint64_t rows = 0;
    // A gap since the last run longer than the service takes is asked for in windows.
    for (const RangeWindow& window : rangeWindows(options)) {
        std::vector<std::string> before;  // the rows of the page before
        for (std::int32_t page = 0;; ++page) {
            progress(".");
            auto answer = retrying(plan, endingsOf(*c),
                                   [&] { return c->KsefInvoiceMetadata(pageRequest(options, window, page)); });
            if (!answer) return record->failed(answer.error());
            std::vector<std::string> numbers = numbersOf(*answer);
            if (answer->HasMore) {
                if (auto stuck = pagingStuck(page, numbers, before)) return record->failed(*stuck);
            }
            before = std::move(numbers);
            rows += answer->Invoices.size();
            for (auto& row : answer->Invoices) {
                toInvoice(std::move(row), invoice);
                file->add(invoice);
            }
            if (!answer->HasMore) break;
            // Only a range that still has pages can be cut short; a truncated last page is whole.
            if (answer->IsTruncated) return record->failed("time range is too big, try again with smaller one");
        }
    }
    progress("\n");

    if (auto saved = file->save(options.outFile); !saved) return record->failed(saved.error());
    record->saved();
    if (RunReport* report = runReport()) {
        report->metadataRows(rows);
        report->fileWrittenAt(options.outFile);
    }
    msg("Metadata saved to:    {}", options.outFile);
    msg("Done");
    return 0;
}

}  // namespace cli
