// --history: the journal's jobs, oldest first, on the console or as a CSV or JSON file; with
// --profile only that profile's. It needs no key and sends nothing.
#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/jobs/run_report.hpp"
#include "cli/journal/history_forms.hpp"
#include "cli/journal/journal.hpp"
#include "util/file.hpp"

namespace cli {

namespace {

// Format::xml stands for the console list here, so it alone needs no output file. The range is
// compared only when both ends are given: from 200 to 100 fails, 200 to 200 passes, and a single
// end leaves the other side open.
util::Status checkOptions(const Options& options) {
    if (auto format = checkFormat(options); !format) return format;
    if (options.format != Format::xml && options.outFile.empty()) return util::failure("output file not specified");
    if (!options.rangeFrom.isZero() && !options.rangeTo.isZero() &&
        options.rangeFrom.unixSeconds > options.rangeTo.unixSeconds)
        return util::failure("invalid time range");
    return {};
}

std::optional<std::int64_t> bound(const util::Timestamp& t) {
    return t.isZero() ? std::nullopt : std::optional<std::int64_t>(t.unixSeconds);
}

// Called only once xml has been handled, so whatever is not CSV becomes JSON.
util::Result<std::string> fileText(const Options& options, std::span<const journal::Job> jobs) {
    if (options.format == Format::csv) return historyCsv(jobs, options.csv);
    return historyJson(jobs);
}

}  // namespace

int history(Options& options) {
    if (auto checked = checkOptions(options); !checked) return fail(checked.error());
    auto opened = journal::Journal::openDefaultForReading();
    if (!opened) return fail(opened.error());
    // Two layers: the outer result holds a failure to open, the inner value is empty when the
    // journal is turned off.
    if (!*opened) return fail("the journal is off (BRISVAL_JOURNAL=off), so there is no history");
    // --profile narrows the list to that profile's jobs.
    const auto profile = options.profile.empty() ? std::nullopt : std::optional<std::string>(options.profile);
    auto jobs = (*opened)->list(bound(options.rangeFrom), bound(options.rangeTo), profile);
    if (!jobs) return fail(jobs.error());
    if (RunReport* report = runReport()) report->jobsListed(*jobs);

    // The console list ends the command here, so an output file given along with xml is ignored.
    if (options.format == Format::xml) {
        progress(historyLines(*jobs));
        return 0;
    }
    // The whole text is built before the file is touched, so a failed conversion leaves an
    // existing file as it was.
    auto text = fileText(options, *jobs);
    if (!text) return fail(text.error());
    if (auto written = util::writeFile(options.outFile, *text, 0644); !written) return fail(written.error());
    // Reported only after the write succeeded, whereas the jobs were reported before any output.
    if (RunReport* report = runReport()) report->fileWritten(options.outFile, *text);
    msg("History saved to:     {}", options.outFile);
    msg("Done");
    return 0;
}

}  // namespace cli
