/*
 * Turns a job's enums into the names that are stored and shown, and sums up its state and invoice
 * codes as one outcome. outcomeOf looks at the state first, and at the invoices only for an upload
 * that has ended. valueOf leads from a column's field to a JobValue: it calls a derived function,
 * which may come back to outcomeOf or ksefNumbers, or passes the member to a shown overload.
 * Nothing here keeps state between calls.
 */
#include "cli/journal/job.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

#include "util/named.hpp"

namespace cli::journal {

namespace {

// The journal stores these names, and its SQL spells out 'ended'. Renaming one would make rows
// already written read back as sending, which outcomeOf reports as unknown.
constexpr std::array<util::Named<JobState>, 5> kStates{{
    {"sending", JobState::sending},
    {"not-taken", JobState::notTaken},
    {"taken", JobState::taken},
    {"ended", JobState::ended},
    {"not-found", JobState::notFound},
}};

constexpr std::array<util::Named<Outcome>, 7> kOutcomes{{
    {"accepted", Outcome::accepted},
    {"partial", Outcome::partAccepted},
    {"rejected", Outcome::rejected},
    {"unknown", Outcome::unknown},
    {"not sent", Outcome::notSent},
    {"saved", Outcome::downloaded},
    {"failed", Outcome::failed},
}};

// An invoice that is still being processed (the service's codes 100, started, and 150, in
// progress), or that has no status at all (the record read it as null: code 0).
bool unsettled(const InvoiceStatus& invoice) {
    return invoice.statusCode == 0 || invoice.statusCode == 100 || invoice.statusCode == 150;
}

JobValue shown(const std::string& text) { return text; }
JobValue shown(std::int64_t number) { return number; }
JobValue shown(JobKind kind) { return std::string(nameOf(kind)); }
JobValue shown(JobState state) { return std::string(nameOf(state)); }
// Must follow the overloads above: for a std::string or a number, argument-dependent lookup would
// not find them in this namespace at instantiation. An empty optional becomes std::monostate.
template <class T>
JobValue shown(const std::optional<T>& value) {
    return value ? shown(*value) : JobValue();
}

}  // namespace

std::string_view nameOf(JobKind kind) { return std::ranges::find(kJobKinds, kind, &JobKindRow::kind)->name; }

std::optional<JobKind> jobKindNamed(std::string_view name) {
    const auto row = std::ranges::find(kJobKinds, name, &JobKindRow::name);
    return row == kJobKinds.end() ? std::nullopt : std::optional<JobKind>(row->kind);
}

std::string_view wordOf(JobKind kind) { return std::ranges::find(kJobKinds, kind, &JobKindRow::kind)->word; }
std::string_view nameOf(JobState state) { return util::nameOf(kStates, state); }
std::optional<JobState> jobStateNamed(std::string_view name) { return util::valueNamed(kStates, name); }
std::string_view nameOf(Outcome outcome) { return util::nameOf(kOutcomes, outcome); }

Outcome outcomeOf(const Job& job) {
    switch (job.state) {
        case JobState::sending:
        case JobState::taken: return Outcome::unknown;
        case JobState::notTaken:
        case JobState::notFound: return Outcome::notSent;
        case JobState::ended: break;
    }
    if (isDownload(job.kind)) return job.error ? Outcome::failed : Outcome::downloaded;
    // An outcome without invoices, or with one that is still being processed, settles nothing.
    if (job.invoices.empty() || std::any_of(job.invoices.begin(), job.invoices.end(), unsettled))
        return Outcome::unknown;
    // Codes 200, 200 and 400 count two accepted of three, hence partAccepted; with 150 in place of
    // 400 the check above has already returned unknown.
    const std::size_t accepted = acceptedCount(job);
    if (accepted == 0) return Outcome::rejected;
    return accepted == job.invoices.size() ? Outcome::accepted : Outcome::partAccepted;
}

std::size_t acceptedCount(const Job& job) {
    return static_cast<std::size_t>(std::ranges::count_if(
        job.invoices, [](const InvoiceStatus& invoice) { return isAccepted(invoice.statusCode); }));
}

std::string ksefNumbers(const Job& job) {
    std::string out;
    for (const auto& invoice : job.invoices) {
        if (!invoice.ksefNumber || invoice.ksefNumber->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *invoice.ksefNumber;
    }
    return out;
}

// The invoices column yields a span into job.invoices, so the result must not outlive job or a
// change of that vector.
JobValue valueOf(const Job& job, const JobField& field) {
    return std::visit(
        [&job](auto source) -> JobValue {
            if constexpr (std::is_same_v<decltype(source), DerivedValue>) return source(job);
            else return shown(job.*source);
        },
        field);
}

}  // namespace cli::journal
