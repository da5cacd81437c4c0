#include "cli/front/run.hpp"

#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/common/console.hpp"
#include "cli/common/profiles.hpp"
#include "cli/common/new_client.hpp"
#include "cli/front/command_table.hpp"
#include "cli/front/companies.hpp"
#include "cli/front/scan.hpp"
#include "cli/front/usage.hpp"
#include "cli/front/version.hpp"
#include "cli/jobs/notices.hpp"
#include "cli/jobs/report_page.hpp"
#include "cli/jobs/run_report.hpp"
#include "output/xml_encodings.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/stop_signals.hpp"

namespace cli {

namespace {

// Every report's file can be written: a file beside each can be made (and is let go of at
// once). Checked before anything else, so that a run whose report cannot be written does nothing.
util::Status reportsWritable(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        auto writer = util::WholeFileWriter::open(file, 0644);
        if (!writer) return util::failure("write report", writer.error());
    }
    return {};
}

// What goes into a report's file: the page for a name ending in ".html", else the document.
util::Result<std::string> reportText(const std::string& file, const std::string& document) {
    if (!isReportPage(file)) return document;
    auto report = record::parseOrdered(document);
    if (!report) return util::failure("read report: not JSON");
    auto page = util::absolutePath(file);
    if (!page) return std::unexpected(page.error());
    return reportPage(*report, util::dirName(*page));
}

// Why the command cannot run for a list of profiles or all: it is not one of those the table
// runs per company. None for those, and for help and version.
std::optional<std::string> forOneCompanyOnly(std::string_view command, std::span<const CommandRow> table) {
    if (command == "--help" || command == "--version" || command == "--help-more") return std::nullopt;
    std::vector<std::string_view> perCompany;
    bool runsPerCompany = false;
    for (const CommandRow& row : table) {
        if (row.perCompany) perCompany.push_back(row.name);
        if (row.name == command) runsPerCompany = row.perCompany;
    }
    if (runsPerCompany) return std::nullopt;
    const std::string_view last = perCompany.empty() ? std::string_view() : perCompany.back();
    if (!perCompany.empty()) perCompany.pop_back();
    const std::string others = fmt::format("{}", fmt::join(perCompany, ", "));
    return fmt::format("{} runs for one profile: a list of profiles or \"all\" is for {}{}{} only", command, others,
                       others.empty() ? "" : " and ", last);
}

// A profile's name as it was saved; the name itself when no saved profile has it.
std::string storedProfileName(const std::string& name) {
    auto store = profileStore();
    if (!store) return name;
    auto found = findProfile(*store, name);
    return found && *found ? (*found)->name : name;
}

// The scan, then the command it chose.
int runCommand(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands,
               ManyCompanies many) {
    if (args.size() < 2) return printUsage();
    // Help (also the command of a run without one) and version are answered here.
    std::vector<CommandRow> table{
        {"--help", "-h",
         [](Options&) {
             printUsage();
             return 0;
         }},
        {"--version", "-v",
         [&args](Options&) {
             printVersion(args.front());
             return 0;
         }},
    };
    table.push_back({.name = "--help-more",
                     .handler = [&table](Options&) { return printAdditions(table); },
                     .reachesService = false,
                     .description = "Print the commands and switches that the usage text does not list"});
    table.insert(table.end(), commands.begin(), commands.end());
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (const auto stopped = scanArguments(rest, options, table)) return *stopped;
    if (forManyCompanies(options)) {
        if (const auto refused = forOneCompanyOnly(options.command, table)) {
            fail(*refused);
            return 1;
        }
    }
    // Help and version are the same for every company.
    if (many && forManyCompanies(options) && options.command != "--help" && options.command != "--version" &&
        options.command != "--help-more")
        return many(rest, options, table);
    for (const CommandRow& row : table) {
        if (row.name != options.command) continue;
        options.formats = row.formats;
        return row.handler(options);
    }
    return printUsage();
}

// The run with its reports: kept while the run goes, written whole when it ends, whatever the
// status. A report that cannot be written makes the status 2, with its own error line.
int reportedRun(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands,
                ManyCompanies many, const std::vector<std::string>& files) {
    RunReport report(util::platform::now());
    if (auto writable = reportsWritable(files); !writable) return fail(writable.error());
    int status = 0;
    std::string document;
    {
        const ReportScope scope(report);
        status = runCommand(args, options, commands, many);
        // The profile, environment and key id that the run ended with (never the key).
        const RunIdentity run{"brisval-cli",   std::string(kProgramVersion), options.command, options.profile,
                              options.env,     keyIdOf(options)};
        const util::Timestamp ended = util::platform::now();
        document = report.json(run, status, ended);
        // The messages tell of the run as it ended; its report then says which went (the run
        // ended before them). A usage problem did nothing to tell of; --profile-save's --mail-to
        // is the company's own address, kept, not a message.
        const bool tells = !options.webhooks.empty() || !options.mailTo.empty();
        if (tells && status != 1 && options.command != "--profile-save") {
            status = sendNotices(options, document, report, status);
            document = report.json(run, status, ended);
        }
    }
    for (const std::string& file : files) {
        auto text = reportText(file, document);
        auto written = text ? util::writeFile(file, *text, 0644) : util::Status(std::unexpected(text.error()));
        if (!written) status = fail(util::Error::wrap("write report", written.error()));
    }
    return status;
}

// The line of a run that ran out of memory, and its status; written without allocating when
// even the line cannot be made.
int outOfMemory() {
    try {
        return fail("out of memory");
    } catch (const std::bad_alloc&) {
        std::fputs("ERR: out of memory\n", stderr);
        return 2;
    }
}

}  // namespace

int runWith(const std::vector<std::string>& invocation, Options& options, std::span<const CommandRow> commands,
            ManyCompanies many) {
    if (invocation.empty()) return runCommand(invocation, options, commands, many);
    std::vector<std::string> args{invocation.front()};
    const auto words = withProfileNamed({invocation.begin() + 1, invocation.end()}, commands, storedProfileName);
    args.insert(args.end(), words.begin(), words.end());
    const std::vector<std::string> files = reportFilesOf(words, commands);
    if (files.empty() && !asksForNotice(words, commands)) return runCommand(args, options, commands, many);
    return reportedRun(args, options, commands, many, files);
}

int runGuarded(const std::vector<std::string>& args, Options& options, std::span<const CommandRow> commands,
               ManyCompanies many) {
    try {
        return runWith(args, options, commands, many);
    } catch (const std::bad_alloc&) {
        // What the failed allocation would have held is free again: the line can be written.
        return outOfMemory();
    }
}

namespace {

// A run stopped from outside leaves none of its temporary files; one company's run of a run for
// many also ends with that run, and its report, a temporary file of that run named first, goes too.
void handleStops(const std::vector<std::string>& args) {
    util::platform::initStopHandling();
    const auto parent = util::platform::environmentVariable(std::string(kParentRunVariable));
    if (!parent || parent->empty()) return;
    long id = 0;
    const auto [end, ec] = std::from_chars(parent->data(), parent->data() + parent->size(), id);
    if (ec != std::errc() || end != parent->data() + parent->size()) return;
    util::platform::stopWithParent(id);
    if (args.size() > 2 && args[1] == "--report") util::platform::removeWhenStopped(args[2]);
}

}  // namespace

int Run(int argc, char** argv) {
    util::platform::initConsole();
    output::registerXmlEncodings();
    const auto args = util::platform::utf8Arguments(argc, argv);
    handleStops(args);
    Options options;
    return runGuarded(args, options, commandTable(), runCompanies);
}

}  // namespace cli
