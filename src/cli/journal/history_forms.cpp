#include "cli/journal/history_forms.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "output/csv_format.hpp"
#include "util/json_writer.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace cli {

namespace {

constexpr std::size_t kColumns = 80;

std::string_view commandWord(journal::JobKind kind) {
    switch (kind) {
        case journal::JobKind::uploadInvoice: return "invoice";
        case journal::JobKind::uploadBatch: return "batch";
        case journal::JobKind::downloadInvoices: return "download";
    }
    return {};
}

// The KSeF number of an accepted invoice, or how many invoices or files the job had.
std::string detail(const journal::Job& job) {
    if (job.kind == journal::JobKind::downloadInvoices)
        return job.savedFiles > 0 ? fmt::format("{} files", job.savedFiles) : std::string();
    if (job.state != journal::JobState::ended) return {};
    if (job.kind == journal::JobKind::uploadInvoice && job.invoices.size() == 1)
        return job.invoices.front().ksefNumber.value_or("");
    return fmt::format("{}/{} invoices", journal::acceptedCount(job), job.invoices.size());
}

std::size_t columnsOf(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) at += util::decodeRune(text, at).size;
    return count;
}

// text cut to at most columns characters, the last one "…" when anything was cut.
std::string fitColumns(const std::string& text, std::size_t columns) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const std::size_t size = util::decodeRune(text, at).size;
        if (count + 1 == columns && at + size < text.size()) return text.substr(0, at) + "…";
        at += size;
    }
    return text;
}

std::string startMinute(const journal::Job& job) {
    // "2026-12-17T10:00:00+01:00" shows as "2026-12-17 10:00".
    if (job.startedAt.size() < 16) return job.startedAt;
    return job.startedAt.substr(0, 10) + " " + job.startedAt.substr(11, 5);
}

// The input file's name goes last, when at least this much of it fits.
constexpr std::size_t kLeastOfAName = 8;

std::string historyLine(const journal::Job& job) {
    std::string line = fmt::format("{:<16} {:<8} {:<8} {:<8}", startMinute(job), commandWord(job.kind),
                                   job.id.substr(0, 8), journal::nameOf(journal::outcomeOf(job)));
    if (const std::string more = detail(job); !more.empty()) line = fitColumns(line + " " + more, kColumns);
    if (!job.inputPath) return line;
    const std::size_t used = columnsOf(line);
    if (used + 1 + kLeastOfAName > kColumns) return line;
    return line + " " + fitColumns(util::baseName(*job.inputPath), kColumns - used - 1);
}

std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

std::string number(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : ""; }

std::string ksefNumbers(const journal::Job& job) {
    std::string out;
    for (const auto& invoice : job.invoices) {
        if (!invoice.ksefNumber || invoice.ksefNumber->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *invoice.ksefNumber;
    }
    return out;
}

constexpr std::array<std::string_view, 21> kCsvHeader{
    "started_at", "command",  "id",           "env",        "key_id",   "input_file", "input_size",
    "input_sha256", "output", "range_from",   "range_to",   "subject_type", "outcome", "invoices",
    "accepted",   "ksef_numbers", "session_id", "upo_file", "saved_files", "ended_at", "error",
};

std::array<std::string, 21> csvRecord(const journal::Job& job) {
    return {job.startedAt,
            std::string(journal::nameOf(job.kind)),
            job.id,
            job.env,
            job.keyId,
            text(job.inputPath),
            number(job.inputSize),
            text(job.inputSha256),
            text(job.output),
            text(job.rangeFrom),
            text(job.rangeTo),
            text(job.subjectType),
            std::string(journal::nameOf(journal::outcomeOf(job))),
            std::to_string(job.invoices.size()),
            std::to_string(journal::acceptedCount(job)),
            ksefNumbers(job),
            text(job.sessionId),
            text(job.upoFile),
            std::to_string(job.savedFiles),
            text(job.endedAt),
            text(job.error)};
}

void optionalString(util::JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
    w.key(key);
    if (value) w.string(*value);
    else w.null();
}

void jsonInvoice(util::JsonWriter& w, const journal::InvoiceStatus& invoice) {
    w.beginObject();
    w.key("statusCode");
    w.integer(invoice.statusCode);
    w.key("statusDescription");
    w.string(invoice.statusDescription);
    optionalString(w, "statusDetails", invoice.statusDetails);
    optionalString(w, "invoiceNumber", invoice.invoiceNumber);
    optionalString(w, "ksefNumber", invoice.ksefNumber);
    optionalString(w, "acquisitionDate", invoice.acquisitionDate);
    w.endObject();
}

void jsonJob(util::JsonWriter& w, const journal::Job& job) {
    w.beginObject();
    for (const auto& [key, value] : std::initializer_list<std::pair<std::string_view, std::string>>{
             {"startedAt", job.startedAt},
             {"command", std::string(journal::nameOf(job.kind))},
             {"id", job.id},
             {"env", job.env},
             {"keyId", job.keyId}}) {
        w.key(key);
        w.string(value);
    }
    optionalString(w, "inputFile", job.inputPath);
    w.key("inputSize");
    if (job.inputSize) w.integer(*job.inputSize);
    else w.null();
    optionalString(w, "inputSha256", job.inputSha256);
    optionalString(w, "output", job.output);
    optionalString(w, "rangeFrom", job.rangeFrom);
    optionalString(w, "rangeTo", job.rangeTo);
    optionalString(w, "subjectType", job.subjectType);
    w.key("outcome");
    w.string(journal::nameOf(journal::outcomeOf(job)));
    w.key("invoices");
    w.beginArray();
    for (const auto& invoice : job.invoices) jsonInvoice(w, invoice);
    w.endArray();
    optionalString(w, "sessionId", job.sessionId);
    optionalString(w, "upoFile", job.upoFile);
    w.key("savedFiles");
    w.integer(job.savedFiles);
    optionalString(w, "endedAt", job.endedAt);
    optionalString(w, "error", job.error);
    w.endObject();
}

}  // namespace

util::Result<std::string> historyCsv(std::span<const journal::Job> jobs, const output::CsvVariant& variant) {
    const output::CsvFormat format(variant.separator, variant.crlf);
    std::string out = variant.bom ? "\xEF\xBB\xBF" : "";
    if (auto header = format.append(out, kCsvHeader); !header) return std::unexpected(header.error());
    for (const auto& job : jobs) {
        const auto record = csvRecord(job);
        const std::array<std::string_view, 21> fields = [&] {
            std::array<std::string_view, 21> views;
            std::copy(record.begin(), record.end(), views.begin());
            return views;
        }();
        if (auto row = format.append(out, fields); !row) return std::unexpected(row.error());
    }
    return out;
}

util::Result<std::string> historyJson(std::span<const journal::Job> jobs) {
    std::string out;
    util::JsonWriter w(out, util::JsonLayout{2});
    w.beginArray();
    for (const auto& job : jobs) jsonJob(w, job);
    w.endArray();
    out += '\n';
    return out;
}

std::string historyLines(std::span<const journal::Job> jobs) {
    std::string out;
    for (const auto& job : jobs) out += historyLine(job) + "\n";
    return out;
}

}  // namespace cli
