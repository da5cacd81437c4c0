#pragma once
// The keys of the run's report, one row each: the key and how its value is written from what
// the report holds. The writer (run_report.cpp) writes every object from its rows, the page
// (report_page.cpp) reads only keys that are rows, and a test holds the rows to
// docs/report.schema.json. A new key is a row here and its place in the schema.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/jobs/run_report.hpp"
#include "cli/journal/history_forms.hpp"
#include "record/json_tree.hpp"
#include "util/json_writer.hpp"
#include "util/timestamp.hpp"

namespace cli::report_keys {

// A value as the report writes it: none is null.
inline void put(util::JsonWriter& w, std::string_view value) { w.string(value); }
inline void put(util::JsonWriter& w, const std::string& value) { w.string(value); }
inline void put(util::JsonWriter& w, bool value) { w.boolean(value); }
template <class Int>
requires std::is_integral_v<Int>
inline void put(util::JsonWriter& w, Int value) { w.integer(value); }
// An amount that is not a number has no JSON form: it is none.
inline void put(util::JsonWriter& w, double value) {
    if (!w.number(value)) w.null();
}
template <class Json>
requires std::is_same_v<Json, record::OrderedJson>
inline void put(util::JsonWriter& w, const Json& value) {
    if (!record::writeJsonValue(w, value)) w.null();
}
template <class T>
inline void put(util::JsonWriter& w, const std::optional<T>& value) {
    if (value) put(w, *value);
    else w.null();
}

// One key of an object of the report and how its value is written from the object's source.
template <class Source>
struct KeyRow {
    std::string_view key;
    void (*write)(util::JsonWriter&, const Source&);
};

// The value of a member of the source, as it is.
template <auto member>
void field(util::JsonWriter& w, const auto& source) {
    put(w, source.*member);
}

template <class Source, std::size_t N>
void object(util::JsonWriter& w, const std::array<KeyRow<Source>, N>& rows, const Source& source) {
    w.beginObject();
    for (const KeyRow<Source>& row : rows) {
        w.key(row.key);
        row.write(w, source);
    }
    w.endObject();
}

template <class Source, std::size_t N>
void objects(util::JsonWriter& w, const std::array<KeyRow<Source>, N>& rows, const std::vector<Source>& items) {
    w.beginArray();
    for (const Source& item : items) object(w, rows, item);
    w.endArray();
}

// The whole document: what the report learnt, and what is known when the run ends.
struct Document {
    const ReportState& state;
    const RunIdentity& run;
    int exitStatus;
    util::Timestamp endedAt;
};

// An empty text means none.
inline std::optional<std::string_view> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

inline constexpr auto kErrorKeys = std::to_array<KeyRow<ReportState::Failure>>({
    {"message", field<&ReportState::Failure::text>},
    {"cause", field<&ReportState::Failure::cause>},
});

inline constexpr auto kServiceJobKeys = std::to_array<KeyRow<ReportState::Job>>({
    {"kind", [](util::JsonWriter& w, const ReportState::Job& j) { put(w, nameOf(j.kind)); }},
    {"id", field<&ReportState::Job::id>},
});

// The last job, with the session of its outcome.
inline constexpr auto kJobKeys = std::to_array<KeyRow<ReportState>>({
    {"kind", [](util::JsonWriter& w, const ReportState& s) { put(w, nameOf(s.job->kind)); }},
    {"id", [](util::JsonWriter& w, const ReportState& s) { put(w, s.job->id); }},
    {"sessionId", field<&ReportState::sessionId>},
});

inline constexpr auto kInvoiceKeys = std::to_array<KeyRow<ReportedInvoice>>({
    {"invoiceNumber", field<&ReportedInvoice::invoiceNumber>},
    {"ksefNumber", field<&ReportedInvoice::ksefNumber>},
    {"statusCode", field<&ReportedInvoice::statusCode>},
    {"statusDescription", field<&ReportedInvoice::statusDescription>},
    {"statusDetails", field<&ReportedInvoice::statusDetails>},
    {"acquisitionDate", field<&ReportedInvoice::acquisitionDate>},
    {"file", field<&ReportedInvoice::file>},
    {"alreadySaved", field<&ReportedInvoice::alreadySaved>},
    {"seller", field<&ReportedInvoice::seller>},
    {"sellerNip", field<&ReportedInvoice::sellerNip>},
    {"grossAmount", field<&ReportedInvoice::grossAmount>},
    {"currency", field<&ReportedInvoice::currency>},
    {"issueDate", field<&ReportedInvoice::issueDate>},
});

inline constexpr auto kFileKeys = std::to_array<KeyRow<ReportedFile>>({
    {"path", field<&ReportedFile::path>},
    {"size", field<&ReportedFile::size>},
    {"sha256", field<&ReportedFile::sha256>},
});

inline constexpr auto kRetryKeys = std::to_array<KeyRow<ReportedRetry>>({
    {"at", field<&ReportedRetry::at>},
    {"reason", field<&ReportedRetry::reason>},
    {"httpStatus", field<&ReportedRetry::httpStatus>},
    {"attempt", field<&ReportedRetry::attempt>},
    {"attempts", field<&ReportedRetry::attempts>},
    {"waitMilliseconds", field<&ReportedRetry::waitMilliseconds>},
});

inline constexpr auto kCompanyKeys = std::to_array<KeyRow<ReportedCompany>>({
    {"profile", field<&ReportedCompany::profile>},
    {"exitStatus", field<&ReportedCompany::exitStatus>},
    {"summary", field<&ReportedCompany::summary>},
    {"error", field<&ReportedCompany::error>},
    {"report", field<&ReportedCompany::report>},
});

inline constexpr auto kRangeKeys = std::to_array<KeyRow<ReportedRange>>({
    {"from", [](util::JsonWriter& w, const ReportedRange& r) { put(w, util::formatRfc3339Micros(r.from)); }},
    {"to", [](util::JsonWriter& w, const ReportedRange& r) { put(w, util::formatRfc3339Micros(r.to)); }},
    {"sinceLast", field<&ReportedRange::sinceLast>},
});

// The object of rows for a value that is there, null for none.
template <class Source, std::size_t N, class T>
void objectOrNull(util::JsonWriter& w, const std::array<KeyRow<Source>, N>& rows, const std::optional<T>& value,
                  const Source& source) {
    if (value) object(w, rows, source);
    else w.null();
}

// The document's keys, in the order written. A new key is a row here (and a member of
// ReportState with what sets it) and its place in docs/report.schema.json.
inline constexpr auto kDocumentKeys = std::to_array<KeyRow<Document>>({
    {"version", [](util::JsonWriter& w, const Document&) { put(w, kReportVersion); }},
    {"program", [](util::JsonWriter& w, const Document& d) { put(w, d.run.program); }},
    {"programVersion", [](util::JsonWriter& w, const Document& d) { put(w, d.run.programVersion); }},
    {"command", [](util::JsonWriter& w, const Document& d) { put(w, d.run.command); }},
    {"profile", [](util::JsonWriter& w, const Document& d) { put(w, nonEmpty(d.run.profile)); }},
    {"environment", [](util::JsonWriter& w, const Document& d) { put(w, d.run.environment); }},
    {"keyId", [](util::JsonWriter& w, const Document& d) { put(w, nonEmpty(d.run.keyId)); }},
    {"startedAt", [](util::JsonWriter& w, const Document& d) { put(w, util::formatRfc3339Micros(d.state.startedAt)); }},
    {"endedAt", [](util::JsonWriter& w, const Document& d) { put(w, util::formatRfc3339Micros(d.endedAt)); }},
    {"exitStatus", [](util::JsonWriter& w, const Document& d) { put(w, d.exitStatus); }},
    {"error",
     [](util::JsonWriter& w, const Document& d) {
         if (d.state.failure) object(w, kErrorKeys, *d.state.failure);
         else w.null();
     }},
    {"job", [](util::JsonWriter& w, const Document& d) { objectOrNull(w, kJobKeys, d.state.job, d.state); }},
    {"serviceJobs", [](util::JsonWriter& w, const Document& d) { objects(w, kServiceJobKeys, d.state.serviceJobs); }},
    {"invoices", [](util::JsonWriter& w, const Document& d) { objects(w, kInvoiceKeys, d.state.invoices); }},
    {"files", [](util::JsonWriter& w, const Document& d) { objects(w, kFileKeys, d.state.files); }},
    {"metadataRows", [](util::JsonWriter& w, const Document& d) { put(w, d.state.metadataRows); }},
    {"jobs",
     [](util::JsonWriter& w, const Document& d) {
         w.beginArray();
         for (const journal::Job& job : d.state.jobs) writeJobJson(w, job);
         w.endArray();
     }},
    {"retries", [](util::JsonWriter& w, const Document& d) { objects(w, kRetryKeys, d.state.retries); }},
    {"companies", [](util::JsonWriter& w, const Document& d) { objects(w, kCompanyKeys, d.state.companies); }},
    {"range",
     [](util::JsonWriter& w, const Document& d) {
         if (d.state.range) object(w, kRangeKeys, *d.state.range);
         else w.null();
     }},
});

// Whether a row of any object of the report has the key name.
consteval bool isReportKey(std::string_view name) {
    const auto in = [name](const auto& rows) {
        for (const auto& row : rows)
            if (row.key == name) return true;
        return false;
    };
    return in(kDocumentKeys) || in(kErrorKeys) || in(kJobKeys) || in(kServiceJobKeys) || in(kInvoiceKeys) ||
           in(kFileKeys) || in(kRetryKeys) || in(kCompanyKeys) || in(kRangeKeys);
}

}  // namespace cli::report_keys
