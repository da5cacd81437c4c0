#include "cli/jobs/run_report.hpp"

#include <array>
#include <type_traits>

#include "cli/journal/history_forms.hpp"
#include "record/json_tree.hpp"
#include "util/json_writer.hpp"
#include "util/platform.hpp"
#include "util/sha256.hpp"

namespace cli {

namespace {

thread_local RunReport* current = nullptr;

// A value as the report writes it: none is null.
void put(util::JsonWriter& w, std::string_view value) { w.string(value); }
void put(util::JsonWriter& w, const std::string& value) { w.string(value); }
void put(util::JsonWriter& w, bool value) { w.boolean(value); }
template <class Int>
requires std::is_integral_v<Int>
void put(util::JsonWriter& w, Int value) { w.integer(value); }
// An amount that is not a number has no JSON form: it is none.
void put(util::JsonWriter& w, double value) {
    if (!w.number(value)) w.null();
}
template <class Json>
requires std::is_same_v<Json, record::OrderedJson>
void put(util::JsonWriter& w, const Json& value) {
    if (!record::writeJsonValue(w, value)) w.null();
}
template <class T>
void put(util::JsonWriter& w, const std::optional<T>& value) {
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
std::optional<std::string_view> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string_view>(text);
}

constexpr auto kErrorKeys = std::to_array<KeyRow<ReportState::Failure>>({
    {"message", field<&ReportState::Failure::text>},
    {"cause", field<&ReportState::Failure::cause>},
});

constexpr auto kServiceJobKeys = std::to_array<KeyRow<ReportState::Job>>({
    {"kind", [](util::JsonWriter& w, const ReportState::Job& j) { put(w, nameOf(j.kind)); }},
    {"id", field<&ReportState::Job::id>},
});

// The last job, with the session of its outcome.
constexpr auto kJobKeys = std::to_array<KeyRow<ReportState>>({
    {"kind", [](util::JsonWriter& w, const ReportState& s) { put(w, nameOf(s.job->kind)); }},
    {"id", [](util::JsonWriter& w, const ReportState& s) { put(w, s.job->id); }},
    {"sessionId", field<&ReportState::sessionId>},
});

constexpr auto kInvoiceKeys = std::to_array<KeyRow<ReportedInvoice>>({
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

constexpr auto kFileKeys = std::to_array<KeyRow<ReportedFile>>({
    {"path", field<&ReportedFile::path>},
    {"size", field<&ReportedFile::size>},
    {"sha256", field<&ReportedFile::sha256>},
});

constexpr auto kRetryKeys = std::to_array<KeyRow<ReportedRetry>>({
    {"at", field<&ReportedRetry::at>},
    {"reason", field<&ReportedRetry::reason>},
    {"httpStatus", field<&ReportedRetry::httpStatus>},
    {"attempt", field<&ReportedRetry::attempt>},
    {"attempts", field<&ReportedRetry::attempts>},
    {"waitMilliseconds", field<&ReportedRetry::waitMilliseconds>},
});

constexpr auto kCompanyKeys = std::to_array<KeyRow<ReportedCompany>>({
    {"profile", field<&ReportedCompany::profile>},
    {"exitStatus", field<&ReportedCompany::exitStatus>},
    {"summary", field<&ReportedCompany::summary>},
    {"error", field<&ReportedCompany::error>},
    {"report", field<&ReportedCompany::report>},
});

constexpr auto kRangeKeys = std::to_array<KeyRow<ReportedRange>>({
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
constexpr auto kDocumentKeys = std::to_array<KeyRow<Document>>({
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

template <class Source, std::size_t N>
std::vector<std::string_view> keysOf(const std::array<KeyRow<Source>, N>& rows) {
    std::vector<std::string_view> keys;
    for (const KeyRow<Source>& row : rows) keys.push_back(row.key);
    return keys;
}

}  // namespace

std::vector<std::string_view> reportKeysOf(std::string_view object) {
    if (object.empty()) return keysOf(kDocumentKeys);
    if (object == "error") return keysOf(kErrorKeys);
    if (object == "job") return keysOf(kJobKeys);
    if (object == "serviceJobs") return keysOf(kServiceJobKeys);
    if (object == "invoices") return keysOf(kInvoiceKeys);
    if (object == "files") return keysOf(kFileKeys);
    if (object == "retries") return keysOf(kRetryKeys);
    if (object == "companies") return keysOf(kCompanyKeys);
    if (object == "range") return keysOf(kRangeKeys);
    return {};
}

void RunReport::invoiceStatus(const client::InvoiceInfo& info) {
    ReportedInvoice i;
    i.invoiceNumber = info.InvoiceNumber;
    i.ksefNumber = info.KsefNumber;
    i.statusCode = info.Status.Code;
    i.statusDescription = info.Status.Description;
    i.statusDetails = info.Status.Details;
    if (info.AcquisitionDate) {
        if (auto date = util::formatRfc3339(*info.AcquisitionDate)) i.acquisitionDate = *date;
    }
    state_.invoices.push_back(std::move(i));
}

void RunReport::job(journal::JobKind kind, const std::string& id) {
    state_.job = ReportState::Job{kind, id};
    state_.serviceJobs.push_back(*state_.job);
}

void RunReport::fileWritten(const std::string& path, std::string_view bytes) {
    state_.files.push_back({path, bytes.size(), util::sha256Hex(bytes)});
}

void RunReport::fileWritten(const std::string& path, const util::FileDigest& digest) {
    state_.files.push_back({path, digest.size, digest.sha256});
}

void RunReport::fileWrittenAt(const std::string& path) {
    ReportedFile f{path, std::nullopt, std::nullopt};
    if (util::platform::isRegularFile(path)) {
        if (auto digest = util::digestFile(path)) {
            f.size = digest->size;
            f.sha256 = digest->sha256;
        }
    }
    state_.files.push_back(std::move(f));
}

void RunReport::failed(const std::string& text, const std::optional<std::string>& cause) {
    if (!state_.failure) state_.failure = ReportState::Failure{text, cause};
}

std::string RunReport::json(const RunIdentity& run, int exitStatus, const util::Timestamp& endedAt) const {
    std::string out;
    util::JsonWriter w(out, util::JsonLayout{2});
    object(w, kDocumentKeys, Document{state_, run, exitStatus, endedAt});
    out += '\n';
    return out;
}

RunReport* runReport() { return current; }

ReportScope::ReportScope(RunReport& report)
    : outer_(current),
      failures_(
          [&report](const std::string& text, const std::optional<std::string>& cause) { report.failed(text, cause); }) {
    current = &report;
}

ReportScope::~ReportScope() { current = outer_; }

}  // namespace cli
