/*
 * Turns --since-last into a concrete date range and cuts it into windows. sinceLastRange looks up
 * the runs saved into the same place, has chainEnd reduce them to one moment and writes both ends
 * into options. rangeWindows reads those ends, so it has to run afterwards; without --since-last
 * it passes the given range on whole.
 */
#include "cli/jobs/since_last.hpp"

#include <algorithm>

#include "cli/common/new_client.hpp"
#include "cli/jobs/invoice_download.hpp"
#include "cli/journal/journal.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

constexpr std::int64_t kOverlapSeconds = 24 * 3600;
constexpr int kWindowMonths = 3;

}  // namespace

util::Timestamp windowEnd(const util::Timestamp& t) {
    const util::Timestamp local{t.unixSeconds, 0, util::platform::localOffsetAt(t.unixSeconds)};
    util::CivilTime c = util::civil(local);
    // Months count from zero here so that the year carries: 30 November gives 10 + 3 = 13, so
    // February of the next year, and the day is then cut from 30 to 28 or 29.
    const int months = c.month - 1 + kWindowMonths;
    c.year += months / 12;
    c.month = months % 12 + 1;
    c.day = std::min(c.day, util::daysInMonth(c.year, c.month));
    c.nanos = 0;
    // The offset is found anew for the end date, so a clock change inside the window keeps the
    // local time of day.
    util::Timestamp end = util::platform::fromLocalCivil(c);
    end.unixSeconds -= 1;
    return end;
}

std::vector<RangeWindow> rangeWindows(const Options& options) {
    if (!options.sinceLast) return {{options.rangeFrom, options.rangeTo}};
    std::vector<RangeWindow> windows;
    for (util::Timestamp from = options.rangeFrom;;) {
        const util::Timestamp end = windowEnd(from);
        // The last window is cut to rangeTo, so even a range shorter than three months yields one.
        if (!before(end, options.rangeTo)) {
            windows.push_back({from, options.rangeTo});
            return windows;
        }
        windows.push_back({from, end});
        from = end;
        from.unixSeconds += 1;
    }
}

std::string placeKey(const Options& options, journal::JobKind kind) {
    if (kind == journal::JobKind::downloadInvoices) return options.outDir.empty() ? "" : folderKey(options.outDir);
    if (options.outFile.empty()) return {};
    const std::string folder = util::dirName(options.outFile);
    const std::string resolved = util::platform::resolvedPath(folder.empty() ? "." : folder);
    return util::platform::samePathKey(util::joinPath(resolved, util::baseName(options.outFile)));
}

std::optional<util::Timestamp> chainEnd(const std::vector<journal::Job>& saved) {
    struct Span {
        std::int64_t from, to;
    };
    std::vector<Span> spans;
    for (const journal::Job& job : saved) {
        if (!job.rangeFrom || !job.rangeTo) continue;
        const auto from = util::parseRfc3339(*job.rangeFrom);
        const auto to = util::parseRfc3339(*job.rangeTo);
        if (from && to) spans.push_back({from->unixSeconds, to->unixSeconds});
    }
    if (spans.empty()) return std::nullopt;
    // Taken before the sort, while the front is still the run started first. Spans 10-20, 21-30
    // and 40-50 in that order give 30: 21 follows 20 directly, but 40 leaves a gap after 30.
    std::int64_t end = spans.front().to;
    std::ranges::sort(spans, {}, &Span::from);
    for (const Span& span : spans) {
        if (span.from > end + 1) break;
        end = std::max(end, span.to);
    }
    return util::Timestamp{end, 0, util::platform::localOffsetAt(end)};
}

util::Status sinceLastRange(Options& options, journal::JobKind kind) {
    if (!options.sinceLast) return {};
    const std::string place = placeKey(options, kind);
    // Without a place the command's own checks say what is missing.
    if (place.empty()) return {};
    auto opened = journal::Journal::openDefault();
    if (!opened) return std::unexpected(opened.error());
    if (!*opened) return util::failure("--since-last needs the journal, which is off (BRISVAL_JOURNAL=off)");
    auto saved = (*opened)->savedInto(kind, options.env, keyIdOf(options), options.subjectType,
                                      std::string(nameOf(options.format)), place);
    if (!saved) return std::unexpected(saved.error());
    if (auto end = chainEnd(*saved)) {
        end->unixSeconds -= kOverlapSeconds;
        // The day taken off may cross a clock change, so the offset is looked up again.
        end->offsetSeconds = util::platform::localOffsetAt(end->unixSeconds);
        // A chain found in the journal overrides a given --range-from.
        options.rangeFrom = *end;
    } else if (options.rangeFrom.isZero()) {
        return util::failure("no earlier run of this download saved here: give --range-from for the first run");
    }
    options.rangeTo = util::platform::now();
    return {};
}

}  // namespace cli
