#include "cli/journal/history_forms.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "output/csv_format.hpp"
#include "util/json_writer.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace cli {

namespace {

constexpr std::size_t kColumns = 80;

// The KSeF number of an accepted invoice, or how many invoices or files the job had.
std::string detail(const journal::Job& job) {
    // A download is described by its saved files whatever its state; an upload has nothing to tell
    // before it has ended. A single invoice without a KSeF number gives an empty text, which
    // historyLine then leaves out.
    if (journal::isDownload(job.kind))
        return job.savedFiles > 0 ? fmt::format("{} files", job.savedFiles) : std::string();
    if (job.state != journal::JobState::ended) return {};
    if (job.kind == journal::JobKind::uploadInvoice && job.invoices.size() == 1)
        return job.invoices.front().ksefNumber.value_or("");
    return fmt::format("{}/{} invoices", journal::acceptedCount(job), job.invoices.size());
}

std::string startMinute(const journal::Job& job) {
    // "2026-12-17T10:00:00+01:00" shows as "2026-12-17 10:00".
    if (job.startedAt.size() < 16) return job.startedAt;
    // Characters 0 to 9 are the date and 11 to 15 the hour and minute; the T between them is
    // dropped, and so are the seconds and the offset. The time is therefore shown as recorded, not
    // converted to another zone.
    return job.startedAt.substr(0, 10) + " " + job.startedAt.substr(11, 5);
}

// A field of a line after the outcome: its text, what stays of it around a cut one (the
// profile's brackets), and how little it helps on the console: the lower, the sooner it is cut.
struct Field {
    std::string text;
    std::string before, after;
    int usefulness = 0;
};

// No field is cut shorter than this: it goes instead.
constexpr std::size_t kLeastOfAField = 8;

std::size_t columnsOf(const Field& f) { return util::columnsOf(f.before + f.text + f.after); }

// The KSeF number or a count, the profile in brackets and the input file's name, each there
// only when the job has it, in the order they are shown. A KSeF number is long and the other
// forms of the history have it whole: it is cut first; a count is short and says how it went.
std::vector<Field> fieldsAfterOutcome(const journal::Job& job) {
    std::vector<Field> fields;
    if (std::string more = detail(job); !more.empty()) {
        const bool ksefNumber = job.kind == journal::JobKind::uploadInvoice && job.invoices.size() == 1;
        fields.push_back({std::move(more), "", "", ksefNumber ? 0 : 3});
    }
    if (job.profile) fields.push_back({*job.profile, "[", "]", 2});
    if (job.inputPath) fields.push_back({util::baseName(*job.inputPath), "", "", 1});
    return fields;
}

std::string historyLine(const journal::Job& job) {
    std::string line = fmt::format("{:<16} {:<8} {:<8} {}", startMinute(job), journal::wordOf(job.kind),
                                   job.id.substr(0, 8), journal::nameOf(journal::outcomeOf(job)));
    std::vector<Field> fields = fieldsAfterOutcome(job);
    const std::size_t outcomeColumns = util::columnsOf(journal::nameOf(journal::outcomeOf(job)));
    const std::size_t padded = util::columnsOf(line) + (outcomeColumns < 8 ? 8 - outcomeColumns : 0);
    std::size_t total = padded;
    for (const Field& f : fields) total += 1 + columnsOf(f);
    // The least useful field first: cut to what the line leaves it, or dropped when that is too little.
    std::vector<std::size_t> order(fields.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::stable_sort(order, {}, [&](std::size_t i) { return fields[i].usefulness; });
    std::vector<bool> dropped(fields.size(), false);
    for (const std::size_t i : order) {
        if (total <= kColumns) break;
        Field& f = fields[i];
        const std::size_t over = total - kColumns, has = util::columnsOf(f.text);
        if (has > over && has - over >= kLeastOfAField) {
            f.text = util::fitColumns(f.text, has - over);
            total -= over;
        } else {
            dropped[i] = true;
            total -= 1 + columnsOf(f);
        }
    }
    bool first = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (dropped[i]) continue;
        // The outcome is padded to its column only when something follows it.
        if (first) line += std::string(padded - util::columnsOf(line), ' ');
        first = false;
        line += " " + fields[i].before + fields[i].text + fields[i].after;
    }
    return util::fitColumns(line, kColumns);
}

std::vector<std::string_view> csvHeader() {
    std::vector<std::string_view> header;
    // The same test for an empty name as in csvRecord: the two must stay alike, or the values
    // would shift under the wrong headings.
    for (const auto& c : journal::kJobColumns)
        if (!c.csv.empty()) header.push_back(c.csv);
    return header;
}

// A value as a CSV field: nothing for none, a list of invoices as their count.
std::string csvField(const journal::JobValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::remove_cvref_t<decltype(v)>;
            // The last branch takes whatever is not none, a number or a string to be a list; a
            // further kind of value in JobValue would need a branch of its own here and in
            // jsonValue.
            if constexpr (std::is_same_v<V, std::monostate>) return {};
            else if constexpr (std::is_same_v<V, std::int64_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<V, std::string>) return v;
            else return std::to_string(v.size());
        },
        value);
}

std::vector<std::string> csvRecord(const journal::Job& job) {
    std::vector<std::string> record;
    for (const auto& c : journal::kJobColumns)
        if (!c.csv.empty()) record.push_back(csvField(journal::valueOf(job, c.field)));
    return record;
}

void optionalString(util::JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
    // The key is written even when there is no value, so each invoice object has the same set of
    // keys.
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

// A value as JSON: null for none, a list of invoices as an array of their objects.
void jsonValue(util::JsonWriter& w, const journal::JobValue& value) {
    std::visit(
        [&w](const auto& v) {
            using V = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) w.null();
            else if constexpr (std::is_same_v<V, std::int64_t>) w.integer(v);
            else if constexpr (std::is_same_v<V, std::string>) w.string(v);
            else {
                w.beginArray();
                for (const auto& invoice : v) jsonInvoice(w, invoice);
                w.endArray();
            }
        },
        value);
}

}  // namespace

void writeJobJson(util::JsonWriter& w, const journal::Job& job) {
    w.beginObject();
    for (const auto& c : journal::kJobColumns) {
        if (c.json.empty()) continue;
        w.key(c.json);
        jsonValue(w, journal::valueOf(job, c.field));
    }
    w.endObject();
}

util::Result<std::string> historyCsv(std::span<const journal::Job> jobs, const output::CsvVariant& variant) {
    const output::CsvFormat format(variant.separator, variant.crlf);
    // The byte-order mark goes in once, before the header, since it counts only at the very start
    // of the file.
    std::string out = variant.bom ? "\xEF\xBB\xBF" : "";
    if (auto header = format.append(out, csvHeader()); !header) return std::unexpected(header.error());
    for (const auto& job : jobs) {
        const auto record = csvRecord(job);
        // The fields are views into the strings of record, which therefore has to live until the
        // row is appended.
        const std::vector<std::string_view> fields(record.begin(), record.end());
        if (auto row = format.append(out, fields); !row) return std::unexpected(row.error());
    }
    return out;
}

util::Result<std::string> historyJson(std::span<const journal::Job> jobs) {
    std::string out;
    util::JsonWriter w(out, util::JsonLayout{2});
    w.beginArray();
    for (const auto& job : jobs) writeJobJson(w, job);
    w.endArray();
    // The writer appends to out, so the closing newline may be added only after the array has been
    // closed.
    out += '\n';
    return out;
}

std::string historyLines(std::span<const journal::Job> jobs) {
    std::string out;
    for (const auto& job : jobs) out += historyLine(job) + "\n";
    return out;
}

}  // namespace cli
