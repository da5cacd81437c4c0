/*
 * Works out the date range of a --since-last download and cuts it into windows. sinceLastRange
 * looks up the last saved run in the journal by the key that placeKey builds, and writes the range
 * into the options. rangeWindows then reads that range, so it has to be called afterwards.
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
    // Months are counted from zero here so that the year carries: from 30 November 2026, 10 + 3 =
    // 13 gives one year more and month 2, and the day is cut to 28 February 2027.
    const int months = c.month - 1 + kWindowMonths;
    c.year += months / 12;
    c.month = months % 12 + 1;
    c.day = std::min(c.day, util::daysInMonth(c.year, c.month));
    c.nanos = 0;
    util::Timestamp end = util::platform::fromLocalCivil(c);
    end.unixSeconds -= 1;
    return end;
}

std::vector<RangeWindow> rangeWindows(const Options& options) {
    if (!options.sinceLast) return {{options.rangeFrom, options.rangeTo}};
    std::vector<RangeWindow> windows;
    for (util::Timestamp from = options.rangeFrom;;) {
        const util::Timestamp end = windowEnd(from);
        if (!before(end, options.rangeTo)) {
            windows.push_back({from, options.rangeTo});
            return windows;
        }
        // Both ends belong to a window, so the next one starts a second later and no second is
        // asked for twice.
        windows.push_back({from, end});
        from = end;
        from.unixSeconds += 1;
    }
}

std::string placeKey(const Options& options, journal::JobKind kind) {
    if (kind == journal::JobKind::downloadInvoices) return options.outDir.empty() ? "" : folderKey(options.outDir);
    if (options.outFile.empty()) return {};
    // An empty folder part means the current directory, so a bare file name and its full path lead
    // to the same key.
    const std::string folder = util::dirName(options.outFile);
    const std::string resolved = util::platform::resolvedPath(folder.empty() ? "." : folder);
    return util::platform::samePathKey(util::joinPath(resolved, util::baseName(options.outFile)));
}

util::Status sinceLastRange(Options& options, journal::JobKind kind) {
    if (!options.sinceLast) return {};
    const std::string place = placeKey(options, kind);
    // Without a place the command's own checks say what is missing.
    if (place.empty()) return {};
    auto opened = journal::Journal::openDefault();
    if (!opened) return std::unexpected(opened.error());
    if (!*opened) return util::failure("--since-last needs the journal, which is off (BRISVAL_JOURNAL=off)");
    auto last = (*opened)->lastSaved(kind, options.env, keyIdOf(options), options.subjectType,
                                     std::string(nameOf(options.format)), place);
    if (!last) return std::unexpected(last.error());
    // The stored end wins over a --range-from given by the user, which serves only when no earlier
    // end is found.
    if (*last && (*last)->rangeTo) {
        auto end = util::parseRfc3339(*(*last)->rangeTo);
        if (!end) return util::failure("read the end of the last run's range", end.error());
        // A last range that ended on 10 March at 08:00 makes this one start on 9 March at 08:00.
        end->unixSeconds -= kOverlapSeconds;
        options.rangeFrom = *end;
    } else if (options.rangeFrom.isZero()) {
        return util::failure("no earlier run of this download saved here: give --range-from for the first run");
    }
    options.rangeTo = util::platform::now();
    return {};
}

}  // namespace cli
