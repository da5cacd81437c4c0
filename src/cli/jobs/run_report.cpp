#include "cli/jobs/run_report.hpp"

#include "cli/journal/history_forms.hpp"
#include "record/json_tree.hpp"
#include "util/json_writer.hpp"
#include "util/platform.hpp"
#include "util/sha256.hpp"

namespace cli {

namespace {

thread_local RunReport* current = nullptr;

void optionalText(util::JsonWriter& w, std::string_view key, const std::optional<std::string>& value) {
    w.key(key);
    if (value) w.string(*value);
    else w.null();
}

void text(util::JsonWriter& w, std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
}

// An empty text means none.
void nonEmpty(util::JsonWriter& w, std::string_view key, const std::string& value) {
    optionalText(w, key, value.empty() ? std::nullopt : std::optional<std::string>(value));
}

template <class Int>
void integer(util::JsonWriter& w, std::string_view key, const std::optional<Int>& value) {
    w.key(key);
    if (value) w.integer(*value);
    else w.null();
}

void invoice(util::JsonWriter& w, const ReportedInvoice& i) {
    w.beginObject();
    optionalText(w, "invoiceNumber", i.invoiceNumber);
    optionalText(w, "ksefNumber", i.ksefNumber);
    integer(w, "statusCode", i.statusCode);
    optionalText(w, "statusDescription", i.statusDescription);
    optionalText(w, "statusDetails", i.statusDetails);
    optionalText(w, "acquisitionDate", i.acquisitionDate);
    optionalText(w, "file", i.file);
    w.key("alreadySaved");
    if (i.alreadySaved) w.boolean(*i.alreadySaved);
    else w.null();
    optionalText(w, "seller", i.seller);
    optionalText(w, "sellerNip", i.sellerNip);
    w.key("grossAmount");
    // An amount that is not a number has no JSON form: it is none.
    if (!i.grossAmount || !w.number(*i.grossAmount)) w.null();
    optionalText(w, "currency", i.currency);
    optionalText(w, "issueDate", i.issueDate);
    w.endObject();
}

void file(util::JsonWriter& w, const ReportedFile& f) {
    w.beginObject();
    text(w, "path", f.path);
    integer(w, "size", f.size);
    optionalText(w, "sha256", f.sha256);
    w.endObject();
}

void retry(util::JsonWriter& w, const ReportedRetry& r) {
    w.beginObject();
    text(w, "at", r.at);
    text(w, "reason", r.reason);
    integer(w, "httpStatus", r.httpStatus);
    w.key("attempt");
    w.integer(r.attempt);
    w.key("attempts");
    w.integer(r.attempts);
    w.key("waitMilliseconds");
    w.integer(r.waitMilliseconds);
    w.endObject();
}

void companyOutcome(util::JsonWriter& w, const ReportedCompany& c) {
    w.beginObject();
    text(w, "profile", c.profile);
    w.key("exitStatus");
    w.integer(c.exitStatus);
    text(w, "summary", c.summary);
    optionalText(w, "error", c.error);
    w.key("report");
    if (!c.report || !record::writeJsonValue(w, *c.report)) w.null();
    w.endObject();
}

template <class T, class Write>
void list(util::JsonWriter& w, std::string_view key, const std::vector<T>& items, Write write) {
    w.key(key);
    w.beginArray();
    for (const T& item : items) write(w, item);
    w.endArray();
}

}  // namespace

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
    invoices_.push_back(std::move(i));
}

void RunReport::job(journal::JobKind kind, const std::string& id) {
    job_ = Job{kind, id};
    serviceJobs_.push_back(*job_);
}

void RunReport::fileWritten(const std::string& path, std::string_view bytes) {
    files_.push_back({path, bytes.size(), util::sha256Hex(bytes)});
}

void RunReport::fileWritten(const std::string& path, const util::FileDigest& digest) {
    files_.push_back({path, digest.size, digest.sha256});
}

void RunReport::fileWrittenAt(const std::string& path) {
    ReportedFile f{path, std::nullopt, std::nullopt};
    if (util::platform::isRegularFile(path)) {
        if (auto digest = util::digestFile(path)) {
            f.size = digest->size;
            f.sha256 = digest->sha256;
        }
    }
    files_.push_back(std::move(f));
}

void RunReport::failed(const std::string& text, const std::optional<std::string>& cause) {
    if (!failure_) failure_ = Failure{text, cause};
}

std::string RunReport::json(const RunIdentity& run, int exitStatus, const util::Timestamp& endedAt) const {
    std::string out;
    util::JsonWriter w(out, util::JsonLayout{2});
    w.beginObject();
    w.key("version");
    w.integer(kReportVersion);
    text(w, "program", run.program);
    text(w, "programVersion", run.programVersion);
    text(w, "command", run.command);
    nonEmpty(w, "profile", run.profile);
    text(w, "environment", run.environment);
    nonEmpty(w, "keyId", run.keyId);
    text(w, "startedAt", util::formatRfc3339Micros(startedAt_));
    text(w, "endedAt", util::formatRfc3339Micros(endedAt));
    w.key("exitStatus");
    w.integer(exitStatus);
    w.key("error");
    if (failure_) {
        w.beginObject();
        text(w, "message", failure_->text);
        optionalText(w, "cause", failure_->cause);
        w.endObject();
    } else {
        w.null();
    }
    w.key("job");
    if (job_) {
        w.beginObject();
        text(w, "kind", nameOf(job_->kind));
        text(w, "id", job_->id);
        optionalText(w, "sessionId", sessionId_);
        w.endObject();
    } else {
        w.null();
    }
    list(w, "serviceJobs", serviceJobs_, [](util::JsonWriter& to, const Job& j) {
        to.beginObject();
        text(to, "kind", nameOf(j.kind));
        text(to, "id", j.id);
        to.endObject();
    });
    list(w, "invoices", invoices_, invoice);
    list(w, "files", files_, file);
    integer(w, "metadataRows", metadataRows_);
    list(w, "jobs", jobs_, writeJobJson);
    list(w, "retries", retries_, retry);
    list(w, "companies", companies_, companyOutcome);
    w.key("range");
    if (range_) {
        w.beginObject();
        text(w, "from", util::formatRfc3339Micros(range_->from));
        text(w, "to", util::formatRfc3339Micros(range_->to));
        w.key("sinceLast");
        w.boolean(range_->sinceLast);
        w.endObject();
    } else {
        w.null();
    }
    list(w, "messages", messages_, [](util::JsonWriter& to, const ReportedMessage& m) {
        to.beginObject();
        text(to, "kind", m.kind);
        text(to, "to", m.to);
        to.key("sent");
        to.boolean(m.sent);
        optionalText(to, "error", m.error);
        to.endObject();
    });
    w.endObject();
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
