#include "cli/front/scan.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/common/dates.hpp"
#include "cli/common/ksef_number.hpp"
#include "cli/front/usage.hpp"

namespace cli {

namespace {

// What a value check decided: go on, stop with the usage text (1), or stop with an error
// line (2).
struct Verdict {
    enum Kind { accepted, usage, error } kind = accepted;
    std::string message;
};

const Verdict kAccepted{};
const Verdict kUsage{Verdict::usage, {}};

using Apply = Verdict (*)(Options&, const std::string& value);

struct Switch {
    std::string_view name;
    std::string_view alias;  // empty when the switch has one name
    std::optional<Command> command;  // set for command switches
    Apply apply = nullptr;            // set for option switches
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

constexpr std::array<std::string_view, 2> kEnvironments{"prod", "test"};
constexpr std::array<std::string_view, 4> kSubjectTypes{"Subject1", "Subject2", "Subject3", "SubjectAuthorized"};
constexpr std::array<std::string_view, 5> kFormats{"csv", "html", "json", "pdf", "xml"};
constexpr std::array<std::string_view, 2> kLanguages{"en", "pl"};
constexpr std::array<std::string_view, 6> kFileNamePatterns{"ksefnum",    "yyyy-mm-ksefnum",    "buyer-num",
                                                           "yyyy-mm-buyer-num", "seller-num", "yyyy-mm-seller-num"};

// A text option restricted to a list of values.
template <std::string Options::*field, const auto& list>
Verdict listedValue(Options& o, const std::string& value) {
    if (!listed(list, value)) return kUsage;
    o.*field = value;
    return kAccepted;
}

// A text option taken as it is.
template <std::string Options::*field>
Verdict freeText(Options& o, const std::string& value) {
    o.*field = value;
    return kAccepted;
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

Verdict csvVariant(Options& o, const std::string& value) {
    if (value == "excel") {
        o.csvBom = true;
        o.csvUseCrlf = true;
        o.csvSeparator = U';';
        o.csvDecimalSeparator = U',';
    } else if (value == "std") {
        o.csvBom = false;
        o.csvUseCrlf = true;
        o.csvSeparator = U',';
        o.csvDecimalSeparator = U'.';
    } else {
        return kUsage;
    }
    return kAccepted;
}

// In the order of comparison; the first row whose name matches decides.
const std::array<Switch, 23> kSwitches{{
    {"-h", "--help", Command::help, nullptr},
    {"-v", "--version", Command::version, nullptr},
    {"--upload-invoice", {}, Command::uploadInvoice, nullptr},
    {"--upload-batch", {}, Command::uploadBatch, nullptr},
    {"--download-metadata", {}, Command::downloadMetadata, nullptr},
    {"--download-invoices", {}, Command::downloadInvoices, nullptr},
    {"--invoice-visualize", {}, Command::invoiceVisualize, nullptr},
    {"--upo-visualize", {}, Command::upoVisualize, nullptr},
    {"--env", {}, std::nullopt, listedValue<&Options::env, kEnvironments>},
    {"--key-id", {}, std::nullopt, freeText<&Options::keyId>},
    {"--key", {}, std::nullopt, freeText<&Options::key>},
    {"--proxy", {}, std::nullopt, freeText<&Options::proxy>},
    {"--ksef-number", {}, std::nullopt, ksefNumber},
    {"--range-from", {}, std::nullopt, rangeFrom},
    {"--range-to", {}, std::nullopt, rangeTo},
    {"--subject-type", {}, std::nullopt, listedValue<&Options::subjectType, kSubjectTypes>},
    {"--format", {}, std::nullopt, listedValue<&Options::format, kFormats>},
    {"--csv-variant", {}, std::nullopt, csvVariant},
    {"--lang", {}, std::nullopt, listedValue<&Options::lang, kLanguages>},
    {"--file-name", {}, std::nullopt, listedValue<&Options::fileName, kFileNamePatterns>},
    {"--in-file", {}, std::nullopt, freeText<&Options::inFile>},
    {"--out-file", {}, std::nullopt, freeText<&Options::outFile>},
    {"--out-dir", {}, std::nullopt, freeText<&Options::outDir>},
}};

const Switch* findSwitch(const std::string& arg) {
    for (const auto& s : kSwitches)
        if (arg == s.name || (!s.alias.empty() && arg == s.alias)) return &s;
    return nullptr;
}

}  // namespace

std::optional<int> scanArguments(const std::vector<std::string>& args, Options& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Switch* s = findSwitch(args[i]);
        if (!s) continue;  // words outside the table are skipped without a message
        if (s->command) {
            options.command = *s->command;
            continue;
        }
        if (i + 1 >= args.size()) return printUsage();
        const Verdict v = s->apply(options, args[++i]);
        if (v.kind == Verdict::usage) return printUsage();
        if (v.kind == Verdict::error) return fail(v.message);
    }
    return std::nullopt;
}

}  // namespace cli
