// --download-metadata: the metadata of every invoice of a date range, page by page, saved
// as CSV or JSON once the last page has arrived.
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/new_client.hpp"
#include "cli/jobs/metadata_conversion.hpp"
#include "cli/jobs/retry.hpp"
#include "output/metadata_files.hpp"

namespace cli {

namespace {

constexpr std::int32_t kPageSize = 200;

client::KsefInvoiceMetadataRequest pageRequest(const Options& options, std::int32_t page) {
    client::KsefInvoiceMetadataRequest request;
    request.SubjectType = options.subjectType;
    request.Range.From = options.rangeFrom;
    request.Range.To = options.rangeTo;
    request.PageOffset = page;  // pages, not rows
    request.PageSize = kPageSize;
    request.SortAsc = true;
    return request;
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
    // The service is never asked about the future: the end comes back to the present first.
    options.rangeTo = capFutureToNow(options.rangeTo);
    if (auto checked = checkOptions(options); !checked) return fail(checked.error());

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
    for (std::int32_t page = 0;; ++page) {
        progress(".");
        auto answer = retrying(plan, endingsOf(*c), [&] { return c->KsefInvoiceMetadata(pageRequest(options, page)); });
        if (!answer) return fail(answer.error());
        for (auto& row : answer->Invoices) {
            toInvoice(std::move(row), invoice);
            file->add(invoice);
        }
        if (!answer->HasMore) break;
        // Only a range that still has pages can be cut short; a truncated last page is whole.
        if (answer->IsTruncated) return fail("time range is too big, try again with smaller one");
    }
    progress("\n");

    if (auto saved = file->save(options.outFile); !saved) return fail(saved.error());
    msg("Metadata saved to:    {}", options.outFile);
    msg("Done");
    return 0;
}

}  // namespace cli
