#pragma once
// The parsed command line: one record per run, filled by the argument scan and handed to the
// one command handler that runs.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/csv_variant.hpp"
#include "output/file_name_pattern.hpp"
#include "util/error.hpp"
#include "util/named.hpp"
#include "util/timestamp.hpp"

namespace cli {

// The values of --format; each command takes its own part of the list.
enum class Format { csv, html, json, pdf, xml };
inline constexpr std::array<util::Named<Format>, 5> kFormats{{
    {"csv", Format::csv},
    {"html", Format::html},
    {"json", Format::json},
    {"pdf", Format::pdf},
    {"xml", Format::xml},
}};
inline std::string_view nameOf(Format format) { return util::nameOf(kFormats, format); }

// The values of --lang, the language of a visualization.
enum class Language { en, pl };
inline constexpr std::array<util::Named<Language>, 2> kLanguages{{{"en", Language::en}, {"pl", Language::pl}}};
inline std::string_view nameOf(Language language) { return util::nameOf(kLanguages, language); }

// The values of --csv-variant.
inline constexpr std::array<util::Named<output::CsvVariant>, 2> kCsvVariants{{
    {"excel", output::kExcelCsv},
    {"std", output::kStandardCsv},
}};

// When a run's mail goes (--mail-when): when it failed, when something is new or a company
// failed, or always.
enum class MailWhen { failure, news, always };
inline constexpr std::array<util::Named<MailWhen>, 3> kMailWhen{{
    {"failure", MailWhen::failure},
    {"new", MailWhen::news},
    {"always", MailWhen::always},
}};

// The most tries after the first that --retry and BRISVAL_RETRY may ask for.
inline constexpr int kMaxRetries = 100;
// The most companies that --jobs may run at once.
inline constexpr int kMaxJobs = 64;

struct Options {
    std::string command = "--help";  // the switch of the command to run; help when none is given
    std::string env = "prod";
    bool envGiven = false;  // --env was given: it wins over a profile's environment
    std::string keyId;
    std::string key;
    std::string proxy;  // empty: direct connection (or the environment's proxy settings)
    std::string ksefNumber;
    util::Timestamp rangeFrom;  // zero time: not given; else the day at 00:00:00 local time
    util::Timestamp rangeTo;    // zero time: not given; else the day at 23:59:59 local time
    std::string subjectType = "Subject2";
    Format format = Format::xml;
    Language lang = Language::pl;
    output::FileNamePattern fileName = output::FileNamePattern::ksefnum;
    std::string inFile;
    std::string outFile;
    std::string outDir;
    std::string inDir;  // --upload-folder's invoices
    output::CsvVariant csv = output::kExcelCsv;
    // The journal's additions: a job to wait for instead of starting one (its id, lower
    // case), and sending a file the journal says was sent already.
    std::string uploadId;
    std::string downloadId;
    bool resend = false;
    // The range of a download starts where the last one for the same place ended (--since-last).
    bool sinceLast = false;
    // An upload checks its file first as --check-invoice does, and sends nothing when it fails.
    bool check = false;
    // How many more tries a request that is safe to repeat gets (--retry, else BRISVAL_RETRY);
    // none: not given.
    std::optional<int> retry;
    // The stored profile whose environment, key id and key the run uses (--profile); empty:
    // none. The file the run's JSON report goes to when it ends (--report); empty: none.
    std::string profile;
    std::string report;
    // A run for many companies: --profile with a list of names ("acme,beta"), or "all" of the
    // saved ones; up to `jobs` of them at once (--jobs).
    std::vector<std::string> companies;
    bool allCompanies = false;
    int jobs = 4;
    // Who hears of the run when it ends: the addresses its report is POSTed to (--webhook,
    // repeatable).
    std::vector<std::string> webhooks;
    // The addresses the run's morning page is mailed to (--mail-to), and when (--mail-when).
    std::vector<std::string> mailTo;
    MailWhen mailWhen = MailWhen::news;
    // The office's mail server that --mail-save stores: its URL, login and sender.
    std::string smtp;
    std::string smtpUser;
    std::string mailFrom;
    std::int64_t pollAttempts = 60;
    std::chrono::nanoseconds pollInterval = std::chrono::seconds(10);
    // The formats that the chosen command accepts: its row's in the command table.
    std::span<const Format> formats;
};

// "unsupported output format: <format>" unless the command accepts options.format.
util::Status checkFormat(const Options& options);

}  // namespace cli
