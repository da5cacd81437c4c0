#include "cli/front/companies.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/profiles.hpp"
#include "cli/front/company_places.hpp"
#include "cli/front/scan.hpp"
#include "cli/jobs/run_report.hpp"
#include "record/json.hpp"
#include "util/child_process.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/stop_signals.hpp"
#include "util/temp_file.hpp"

namespace cli {

namespace {

// What one company's run did.
struct CompanyRun {
    std::string name;
    int status = 2;
    std::string lastOutput;                     // its last line on standard output other than "Done"
    std::string lastError;                      // its first error line
    std::optional<record::OrderedJson> report;  // its report, when the run for all has one
    int stoppedBy = 0;                          // the signal that stopped the run for all while it ran
};

// The stop of a run for many from outside: the signal, and the companies' runs under way, each
// stopped with it; one that starts afterwards is stopped at once.
class Stopping {
public:
    void stop(int signal) {
        const std::lock_guard lock(mutex_);
        signal_ = signal;
        for (util::ChildProcess* child : running_) child->stop();
    }
    void started(util::ChildProcess& child) {
        const std::lock_guard lock(mutex_);
        running_.push_back(&child);
        if (signal_ != 0) child.stop();
    }
    // Before the child is waited for: it is never stopped afterwards.
    void ended(util::ChildProcess& child) {
        const std::lock_guard lock(mutex_);
        std::erase(running_, &child);
    }
    int signal() const { return signal_.load(); }

private:
    std::mutex mutex_;
    std::vector<util::ChildProcess*> running_;
    std::atomic<int> signal_{0};
};

// Lines of the children reach the console whole, one at a time.
std::mutex consoleLines;

void show(util::ChildProcess::Stream stream, const std::string& prefix, const std::string& line) {
    const std::lock_guard lock(consoleLines);
    if (stream == util::ChildProcess::output) msg(prefix + line);
    else errorLine(prefix + line);
}

// Passes a stream of the child on line by line; a last line without its end gets one.
void relay(util::ChildProcess& child, util::ChildProcess::Stream stream, CompanyRun& run) {
    const std::string prefix = "[" + run.name + "] ";
    std::string pending;
    char buffer[4096];
    for (;;) {
        auto n = child.read(stream, buffer, sizeof buffer);
        if (!n || *n == 0) break;
        pending.append(buffer, *n);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            show(stream, prefix, line);
            if (stream == util::ChildProcess::output && line != "Done") run.lastOutput = line;
            if (stream == util::ChildProcess::error && run.lastError.empty()) run.lastError = line;
        }
    }
    if (!pending.empty()) show(stream, prefix, pending);
}

void startAndWait(const std::vector<std::string>& args, CompanyRun& run, Stopping& stopping) {
    auto child = util::ChildProcess::startSelf(args);
    if (!child) {
        run.lastError = "ERR: " + child.error().message();
        show(util::ChildProcess::error, "[" + run.name + "] ", run.lastError);
        return;
    }
    stopping.started(*child);
    std::thread errors([&] { relay(*child, util::ChildProcess::error, run); });
    relay(*child, util::ChildProcess::output, run);
    errors.join();
    stopping.ended(*child);
    auto status = child->wait();
    run.status = status ? *status : 2;
    // One that ended well before the stop reached it is done.
    if (run.status != 0) run.stoppedBy = stopping.signal();
}

// The company's report, read back from the file its run wrote; none when it wrote none.
std::optional<record::OrderedJson> reportIn(const std::string& file) {
    auto text = util::readFile(file);
    return text ? record::parseOrdered(*text) : std::nullopt;
}

// The company's run, with a report of its own for the report of the run for all: in a private
// temporary file, named first so that no word of args can take it for a value.
void runOne(std::vector<std::string> args, bool reported, CompanyRun& run, Stopping& stopping) {
    std::optional<util::TempFile> reportFile;
    if (reported) {
        if (auto made = util::createTempFile("brisval-report-")) {
            reportFile = std::move(*made);
            reportFile->close();
            args.insert(args.begin(), {"--report", reportFile->path()});
        }
    }
    startAndWait(args, run, stopping);
    if (reportFile) run.report = reportIn(reportFile->path());
}

std::string summary(const CompanyRun& run) {
    if (run.stoppedBy != 0) return fmt::format("{}: stopped with the run (signal {})", run.name, run.stoppedBy);
    if (run.status == 0)
        return fmt::format("{}: done{}", run.name, run.lastOutput.empty() ? "" : ", " + run.lastOutput);
    return fmt::format("{}: failed (status {}){}", run.name, run.status,
                       run.lastError.empty() ? "" : ", " + run.lastError);
}

// The text of its error line, without "ERR: ".
std::optional<std::string> errorText(const CompanyRun& run) {
    constexpr std::string_view kErr = "ERR: ";
    if (run.stoppedBy != 0) return fmt::format("stopped with the run (signal {})", run.stoppedBy);
    if (run.lastError.empty()) return std::nullopt;
    return run.lastError.starts_with(kErr) ? run.lastError.substr(kErr.size()) : run.lastError;
}

// The companies named, or every saved profile for "all".
util::Result<std::vector<std::string>> companiesOf(const Options& options) {
    auto store = profileStore();
    if (!options.allCompanies) {
        // Each by its name as it was saved, so that {profile} names one place however it is typed.
        std::vector<std::string> names = options.companies;
        if (!store) return names;
        for (auto& name : names)
            if (auto found = findProfile(*store, name); found && *found) name = (*found)->name;
        return names;
    }
    if (!store) return std::unexpected(store.error());
    auto saved = listProfiles(*store);
    if (!saved) return util::failure("list profiles", saved.error());
    if (saved->empty())
        return util::failure(fmt::format("no profiles in {} (--profile-save saves one)", store->where()));
    std::vector<std::string> names;
    for (const auto& p : *saved) names.push_back(p.name);
    return names;
}

// A usage problem that is the same for every company, told once before any company's run
// starts: a download's range missing or the wrong way round (one resumed by its id, or since the
// last run, has its own).
util::Status sharedUsage(const Options& options) {
    const bool download = options.command == "--download-invoices" || options.command == "--download-metadata";
    if (!download || options.sinceLast || !options.downloadId.empty()) return {};
    Options capped = options;
    capped.rangeTo = capFutureToNow(options.rangeTo);
    return checkRange(capped);
}

// The line that sums up a run in which a company failed: how many, and which.
std::optional<std::string> failedCompanies(const std::vector<CompanyRun>& runs) {
    std::vector<std::string> failed;
    for (const auto& run : runs)
        if (run.status != 0) failed.push_back(run.name);
    if (failed.empty()) return std::nullopt;
    return fmt::format("{} of {} companies failed: {}", failed.size(), runs.size(), fmt::join(failed, ", "));
}

}  // namespace

bool forManyCompanies(const Options& options) { return options.allCompanies || !options.companies.empty(); }

int runCompanies(const std::vector<std::string>& args, const Options& options, std::span<const CommandRow> commands) {
    if (auto usage = sharedUsage(options); !usage) {
        fail(usage.error());
        return 1;
    }
    auto names = companiesOf(options);
    if (!names) return fail(names.error());
    // Two companies never write into one place: a usage problem, before anything is sent.
    if (auto apart = separatePlaces(args, commands, *names); !apart) {
        fail(apart.error());
        return 1;
    }
    std::vector<CompanyRun> runs;
    for (const auto& name : *names) runs.push_back({name, 2, {}, {}, std::nullopt});
    std::atomic<std::size_t> next{0};
    // The report is the one of this thread's run: the workers' threads have none of their own.
    RunReport* report = runReport();
    // Stopped from outside, the run stops its companies' runs, waits for them, and ends with its
    // summary and report; a company's run also ends by itself should this process end otherwise.
    Stopping stopping;
    util::platform::setEnvironmentVariable(std::string(kParentRunVariable),
                                           std::to_string(util::platform::processId()));
    {
        const util::platform::StopWatch watch([&stopping](int signal) { stopping.stop(signal); });
        auto worker = [&] {
            for (std::size_t i; (i = next++) < runs.size();) {
                if (const int signal = stopping.signal(); signal != 0) {
                    runs[i].status = 128 + signal;
                    runs[i].stoppedBy = signal;
                    continue;
                }
                runOne(argumentsFor(args, commands, runs[i].name), report != nullptr, runs[i], stopping);
            }
        };
        std::vector<std::thread> workers;
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), runs.size());
        for (std::size_t i = 0; i < count; ++i) workers.emplace_back(worker);
        for (auto& w : workers) w.join();
    }

    for (const auto& run : runs) {
        msg(summary(run));
        if (report) report->company({run.name, run.status, summary(run), errorText(run), run.report});
    }
    if (const int signal = stopping.signal(); signal != 0) return 128 + signal;
    if (auto failed = failedCompanies(runs)) return fail(*failed);
    return 0;
}

}  // namespace cli
