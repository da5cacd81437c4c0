#include "cli/front/scan.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <ranges>
#include <string_view>

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/ksef_number.hpp"
#include "cli/common/profiles.hpp"
#include "cli/front/usage.hpp"
#include "util/ascii.hpp"
#include "util/named.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"
#include "util/timestamp.hpp"
#include "util/uuid.hpp"

namespace cli {

namespace {

// What a value check decided: go on, stop with the usage text (1), stop with an error line (2),
// or stop with an error line as a usage problem (1).
struct Verdict {
    // refused: a value of an addition that is not one; a usage problem told by a line of its own,
    // since the usage text does not list the additions.
    enum Kind { accepted, usage, error, refused } kind = accepted;
    std::string message;
};

const Verdict kAccepted{};
const Verdict kUsage{Verdict::usage, {}};

using Apply = Verdict (*)(Options&, const std::string& value);

struct Switch {
    std::string_view name;
    Apply apply;
    bool takesValue = true;  // false: a flag, which stands alone
    // One line that says what the switch does; --help-more shows it for every switch that the
    // usage text does not list (the value's name first, when it takes one).
    std::string_view description{};
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr std::array<std::string_view, 2> kEnvironments{"prod", "test"};
constexpr std::array<std::string_view, 4> kSubjectTypes{"Subject1", "Subject2", "Subject3", "SubjectAuthorized"};

// A text option restricted to a list of values.
template <std::string Options::*field, const auto& list>
Verdict listedValue(Options& o, const std::string& value) {
    if (!listed(list, value)) return kUsage;
    o.*field = value;
    return kAccepted;
}

// An option whose words name the values of a list (util::Named); read once, here.
template <auto field, const auto& list>
Verdict namedValue(Options& o, const std::string& value) {
    const auto named = util::valueNamed(list, value);
    if (!named) return kUsage;
    o.*field = *named;
    return kAccepted;
}

// A text option taken as it is.
template <std::string Options::*field>
Verdict freeText(Options& o, const std::string& value) {
    o.*field = value;
    return kAccepted;
}

// The id of a job to resume: a UUID in its canonical form, kept in lower case as the program
// writes its ids.
template <std::string Options::*field>
Verdict jobId(Options& o, const std::string& value) {
    if (!util::isCanonicalUuid(value)) return kUsage;
    o.*field = util::lowerAscii(value);
    return kAccepted;
}

Verdict profileName(Options& o, const std::string& value) {
    if (!isProfileName(value)) return {Verdict::refused, profileNameProblem(value)};
    o.profile = value;
    return kAccepted;
}

// One profile, a list of them separated by commas, or "all" of the saved ones.
Verdict profiles(Options& o, const std::string& value) {
    o.companies.clear();
    o.allCompanies = value == "all";
    if (o.allCompanies) return kAccepted;
    if (value.find(',') == std::string::npos) return profileName(o, value);
    for (const auto part : std::views::split(value, ',')) {
        const std::string name(part.begin(), part.end());
        if (!isProfileName(name)) return {Verdict::refused, profileNameProblem(name)};
        if (std::ranges::none_of(o.companies, [&name](const std::string& n) { return util::equalNoCase(n, name); }))
            o.companies.push_back(name);
    }
    o.profile = value;
    return kAccepted;
}

// How many companies at once: 1 to kMaxJobs. The usage text does not list --jobs, so a value
// that is none is told by a line of its own.
Verdict jobs(Options& o, const std::string& value) {
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.jobs);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || o.jobs < 1 || o.jobs > kMaxJobs)
        return {Verdict::refused, fmt::format("--jobs must be a number of companies at once from 1 to {}: {}", kMaxJobs,
                                              util::quote(value))};
    return kAccepted;
}

template <bool Options::*flag>
Verdict setFlag(Options& o, const std::string&) {
    o.*flag = true;
    return kAccepted;
}

// A count of retries: decimal digits alone, from 0 to kMaxRetries.
std::optional<int> retryCount(const std::string& text) {
    int count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || text.front() == '-' || ec != std::errc() || end != text.data() + text.size() ||
        count > kMaxRetries)
        return std::nullopt;
    return count;
}

Verdict retry(Options& o, const std::string& value) {
    o.retry = retryCount(value);
    return o.retry ? kAccepted : kUsage;
}

// Without --retry, scheduled runs may set BRISVAL_RETRY (blanks around it ignored, as cmd keeps
// the one of "set BRISVAL_RETRY=4 "); unset or blank, nothing is retried.
Verdict retryFromEnvironment(Options& o) {
    if (o.retry) return kAccepted;
    const auto text = util::platform::environmentVariable("BRISVAL_RETRY");
    if (!text || util::trimBlanks(*text).empty()) return kAccepted;
    o.retry = retryCount(std::string(util::trimBlanks(*text)));
    if (o.retry) return kAccepted;
    return {Verdict::error,
            fmt::format("BRISVAL_RETRY must be a number of retries from 0 to {}: {}", kMaxRetries, util::quote(*text))};
}

// A webhook's address, one more for each --webhook.
Verdict webhook(Options& o, const std::string& value) {
    if (value.empty()) return {Verdict::refused, "--webhook needs an address"};
    if (std::ranges::find(o.webhooks, value) == o.webhooks.end()) o.webhooks.push_back(value);
    return kAccepted;
}

// Mail addresses separated by commas: each holds one "@" with something on both sides, and no
// blank, comma or angle bracket.
Verdict mailTo(Options& o, const std::string& value) {
    for (const auto part : std::views::split(value, ',')) {
        const std::string address(part.begin(), part.end());
        const auto at = address.find('@');
        if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
            address.find_first_of(" \t<>\r\n@", at + 1) != std::string::npos ||
            address.find_first_of(" \t<>\r\n") != std::string::npos)
            return {Verdict::refused, fmt::format("--mail-to takes mail addresses separated by commas: {}",
                                                  util::quote(value))};
        if (std::ranges::find(o.mailTo, address) == o.mailTo.end()) o.mailTo.push_back(address);
    }
    return kAccepted;
}

Verdict mailWhen(Options& o, const std::string& value) {
    const auto named = util::valueNamed(kMailWhen, value);
    if (!named)
        return {Verdict::refused, fmt::format("--mail-when is failure, new or always: {}", util::quote(value))};
    o.mailWhen = *named;
    return kAccepted;
}

Verdict environment(Options& o, const std::string& value) {
    const Verdict v = listedValue<&Options::env, kEnvironments>(o, value);
    if (v.kind == Verdict::accepted) o.envGiven = true;
    return v;
}

Verdict ksefNumber(Options& o, const std::string& value) {
    if (!isKsefNumber(value)) return kUsage;
    o.ksefNumber = value;
    return kAccepted;
}

template <util::Timestamp Options::*field>
Verdict rangeBound(Options& o, const std::string& value, std::string_view timeOfDay, std::string_view what) {
    auto t = parseDateTime(value, timeOfDay);
    if (!t) return {Verdict::error, fmt::format("invalid range {} value: {}", what, value)};
    o.*field = *t;
    return kAccepted;
}

Verdict rangeFrom(Options& o, const std::string& value) {
    return rangeBound<&Options::rangeFrom>(o, value, "00:00:00", "from");
}

Verdict rangeTo(Options& o, const std::string& value) {
    return rangeBound<&Options::rangeTo>(o, value, "23:59:59", "to");
}

// In the order of comparison; the first row whose name matches decides.
// Every option switch has one name.
const auto kSwitches = std::to_array<Switch>({
    {"--env", environment},
    {"--key-id", freeText<&Options::keyId>},
    {"--key", freeText<&Options::key>},
    {"--proxy", freeText<&Options::proxy>},
    {"--ksef-number", ksefNumber},
    {"--range-from", rangeFrom},
    {"--range-to", rangeTo},
    {"--subject-type", listedValue<&Options::subjectType, kSubjectTypes>},
    {"--format", namedValue<&Options::format, kFormats>},
    {"--csv-variant", namedValue<&Options::csv, kCsvVariants>},
    {"--lang", namedValue<&Options::lang, kLanguages>},
    {"--file-name", namedValue<&Options::fileName, output::kFileNamePatterns>},
    {"--in-file", freeText<&Options::inFile>},
    {"--out-file", freeText<&Options::outFile>},
    {"--out-dir", freeText<&Options::outDir>},
    {"--upload-id", jobId<&Options::uploadId>, true, "ID: finish the upload job of this id (the journal names it)"},
    {"--download-id", jobId<&Options::downloadId>, true, "ID: finish the download job of this id"},
    {"--resend", setFlag<&Options::resend>, false, "Send a file that the journal holds as sent already"},
    {"--since-last", setFlag<&Options::sinceLast>, false,
     "Start the range where the last run of this folder or file ended"},
    {"--retry", retry, true, "N: try a request again up to N times while the service cannot answer"},
    {"--profile", profiles, true, "NAME, a list of names or all: the saved profiles to work with"},
    {"--jobs", jobs, true, "N: run up to N companies at once (1 to 64; default: 4)"},
    {"--report", freeText<&Options::report>, true, "FILE: write the run's report there (JSON, or a page for .html)"},
    {"--check", setFlag<&Options::check>, false, "Check each invoice on the machine before it is sent"},
    {"--webhook", webhook, true, "URL: POST the run's report there when it ends (repeatable)"},
    {"--mail-to", mailTo, true, "ADDRESS[,ADDRESS]: mail the run's page there when it ends"},
    {"--mail-when", mailWhen, true, "failure, new or always: when the mail goes (default: new)"},
    {"--smtp", freeText<&Options::smtp>, true, "URL: the mail server --mail-save keeps (smtps:// or smtp://)"},
    {"--smtp-user", freeText<&Options::smtpUser>, true, "USER: the mail server's login (none without it)"},
    {"--mail-from", freeText<&Options::mailFrom>, true, "ADDRESS: the sender of the run's mail"},
    {"--in-dir", freeText<&Options::inDir>, true,
     "DIR: the folder whose invoices --upload-folder sends ({profile} names each company's)"},
});

// The switches of the messages sent when a run ends: a run for many sends them once, for all.
constexpr std::array kNotices{std::string_view("--webhook"), std::string_view("--mail-to"),
                              std::string_view("--mail-when")};

// The value of a command switch that names the profile it works on (--profile-save NAME).
const Switch kProfileCommand{"", profileName};

const Switch* findOption(const std::string& arg) {
    for (const auto& s : kSwitches)
        if (arg == s.name) return &s;
    return nullptr;
}

const CommandRow* findCommand(const std::string& arg, std::span<const CommandRow> commands) {
    for (const auto& row : commands)
        if (arg == row.name || (!row.alias.empty() && arg == row.alias)) return &row;
    return nullptr;
}

// The switch a word is, if any: an option, or a command that names a profile (its value).
const Switch* switchOf(const std::string& arg, std::span<const CommandRow> commands) {
    if (const CommandRow* row = findCommand(arg, commands)) return row->namesProfile ? &kProfileCommand : nullptr;
    return findOption(arg);
}

// Walks the words as the scan reads them, to the end: visit(i, s, value) for each word i, with
// the switch it is (or nullptr) and its value (nullptr for a switch without one, or whose value
// is missing at the end). The word after a switch that takes a value is that value, never a
// switch of its own.
template <class Visit>
void walkWords(const std::vector<std::string>& args, std::span<const CommandRow> commands, Visit visit) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Switch* s = switchOf(args[i], commands);
        const bool valued = s && s->takesValue && i + 1 < args.size();
        visit(i, s, valued ? &args[i + 1] : nullptr);
        i += valued;
    }
}

}  // namespace

namespace {

// value with every "{date}" replaced by the run's local date ("night-{date}.html" keeps each
// morning's page).
std::string withRunDate(std::string value) {
    if (value.find("{date}") == std::string::npos) return value;
    const std::string date = util::formatDate(util::platform::now());
    for (std::size_t at; (at = value.find("{date}")) != std::string::npos;) value.replace(at, 6, date);
    return value;
}

// args with "{profile}" in the values of --out-dir, --out-file and --report replaced by company.
// For one company's run of a run for many (child), also company as the value of --profile, and
// neither --jobs nor a --report without "{profile}" (the run's own, of every company).
std::vector<std::string> forCompany(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                    const std::string& company, bool child) {
    static constexpr std::array kPerCompany{std::string_view("--out-dir"), std::string_view("--out-file"),
                                            std::string_view("--report"), std::string_view("--in-dir")};
    std::vector<std::string> out;
    walkWords(args, commands, [&](std::size_t i, const Switch* s, const std::string* given) {
        if (!given) {
            out.push_back(args[i]);
            return;
        }
        std::string value = *given;
        if (child && (s->name == "--jobs" || std::ranges::find(kNotices, s->name) != kNotices.end() ||
                      (s->name == "--report" && value.find("{profile}") == std::string::npos)))
            return;
        if (child && s->name == "--profile") value = company;
        if (std::ranges::find(kPerCompany, s->name) != kPerCompany.end())
            for (std::size_t at; (at = value.find("{profile}")) != std::string::npos;) value.replace(at, 9, company);
        out.push_back(args[i]);
        out.push_back(std::move(value));
    });
    return out;
}

}  // namespace

std::vector<std::string> argumentsFor(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                      const std::string& company) {
    return forCompany(args, commands, company, true);
}

namespace {

// The value of the last --profile of args, as the scan reads them; empty without one.
std::string profileWord(const std::vector<std::string>& args, std::span<const CommandRow> commands) {
    std::string profile;
    walkWords(args, commands, [&](std::size_t, const Switch* s, const std::string* value) {
        if (value && s->name == "--profile") profile = *value;
    });
    return profile;
}

}  // namespace

std::vector<std::string> withProfileNamed(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                          const std::function<std::string(const std::string&)>& stored) {
    const std::string profile = profileWord(args, commands);
    if (profile == "all" || !isProfileName(profile)) return args;
    return forCompany(args, commands, stored ? stored(profile) : profile, false);
}

bool namesManyCompanies(const std::vector<std::string>& args, std::span<const CommandRow> commands) {
    const std::string profile = profileWord(args, commands);
    return profile == "all" || profile.find(',') != std::string::npos;
}

std::optional<std::string> valueOf(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                                   std::string_view name) {
    std::optional<std::string> found;
    walkWords(args, commands, [&](std::size_t, const Switch* s, const std::string* value) {
        if (value && s->name == name) found = *value;
    });
    return found;
}

std::optional<int> scanArguments(const std::vector<std::string>& args, Options& options,
                                 std::span<const CommandRow> commands) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const CommandRow* row = findCommand(args[i], commands)) options.command = row->name;
        const Switch* s = switchOf(args[i], commands);
        if (!s) continue;  // words outside the tables are skipped without a message
        if (s->takesValue && i + 1 >= args.size()) return printUsage();
        const Verdict v = s->apply(options, s->takesValue ? args[++i] : std::string());
        if (v.kind == Verdict::usage) return printUsage();
        if (v.kind == Verdict::error) return fail(v.message);
        if (v.kind == Verdict::refused) {
            fail(v.message);
            return 1;
        }
    }
    // Help and version send nothing, so a retry setting is no concern of theirs.
    if (options.command == "--help" || options.command == "--version") return std::nullopt;
    if (const Verdict v = retryFromEnvironment(options); v.kind == Verdict::error) return fail(v.message);
    return std::nullopt;
}

std::vector<std::string> reportFilesOf(const std::vector<std::string>& args, std::span<const CommandRow> commands) {
    // In a run for many, a report that names {profile} is each company's own.
    const bool many = namesManyCompanies(args, commands);
    std::vector<std::string> files;
    walkWords(args, commands, [&](std::size_t, const Switch* s, const std::string* value) {
        if (!value || s->name != "--report" || value->empty()) return;
        if (many && value->find("{profile}") != std::string::npos) return;
        std::string file = withRunDate(*value);
        if (std::ranges::find(files, file) == files.end()) files.push_back(std::move(file));
    });
    return files;
}

bool asksForNotice(const std::vector<std::string>& args, std::span<const CommandRow> commands) {
    bool asks = false;
    walkWords(args, commands, [&](std::size_t, const Switch* s, const std::string* value) {
        asks = asks || (value && std::ranges::find(kNotices, s->name) != kNotices.end());
    });
    return asks;
}

std::vector<SwitchLine> optionSwitches() {
    std::vector<SwitchLine> lines;
    for (const Switch& s : kSwitches) lines.push_back({s.name, s.description});
    return lines;
}

}  // namespace cli
