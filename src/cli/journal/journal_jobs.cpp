// The journal's records of jobs: written at each step of a job, read by the guard against
// sending a file twice and by the history.
#include <fmt/format.h>

#include "cli/journal/journal.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli::journal {

namespace {

// The columns of a job row, in the order readJob reads them.
constexpr std::string_view kJobColumns =
    "id, kind, started_at, started_unix, env, key_id, input_path, input_size, input_sha256, output, range_from, "
    "range_to, subject_type, state, ended_at, session_id, upo_file, error, "
    "(SELECT count(*) FROM saved_file WHERE saved_file.job_id = job.id)";

Job readJob(const Statement& row) {
    Job job;
    job.id = row.text(0).value_or("");
    job.kind = jobKindNamed(row.text(1).value_or("")).value_or(JobKind::uploadInvoice);
    job.startedAt = row.text(2).value_or("");
    job.startedUnix = row.integer(3).value_or(0);
    job.env = row.text(4).value_or("");
    job.keyId = row.text(5).value_or("");
    job.inputPath = row.text(6);
    job.inputSize = row.integer(7);
    job.inputSha256 = row.text(8);
    job.output = row.text(9);
    job.rangeFrom = row.text(10);
    job.rangeTo = row.text(11);
    job.subjectType = row.text(12);
    // A state this program does not know (a newer one wrote it) counts as no known outcome.
    job.state = jobStateNamed(row.text(13).value_or("")).value_or(JobState::sending);
    job.endedAt = row.text(14);
    job.sessionId = row.text(15);
    job.upoFile = row.text(16);
    job.error = row.text(17);
    job.savedFiles = row.integer(18).value_or(0);
    return job;
}

std::string nowText() { return util::formatRfc3339Micros(util::platform::now()); }

}  // namespace

util::Status Journal::record(const Job& job) {
    auto insert = db_.prepare(
        "INSERT OR IGNORE INTO job (id, kind, started_at, started_unix, env, key_id, input_path, input_size, "
        "input_sha256, output, range_from, range_to, subject_type, state) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    if (!insert) return std::unexpected(failed(insert.error()));
    insert->bind(1, job.id).bind(2, nameOf(job.kind)).bind(3, job.startedAt).bind(4, job.startedUnix);
    insert->bind(5, job.env).bind(6, job.keyId).bind(7, job.inputPath).bind(8, job.inputSize);
    insert->bind(9, job.inputSha256).bind(10, job.output).bind(11, job.rangeFrom).bind(12, job.rangeTo);
    insert->bind(13, job.subjectType).bind(14, nameOf(job.state));
    if (auto done = insert->run(); !done) return std::unexpected(failed(done.error()));
    return {};
}

util::Status Journal::recordUnless(const Job& job, const InputCheck& check) {
    // Errors of the body come named after the journal already; those of BEGIN and COMMIT not.
    bool named = false;
    auto written = db_.writing([&]() -> util::Status {
        named = true;
        auto earlier = sameInput(job.env, job.keyId, job.inputSha256.value_or(""));
        if (!earlier) return std::unexpected(earlier.error());
        if (auto fresh = check(*earlier); !fresh) return fresh;
        if (auto recorded = record(job); !recorded) return recorded;
        named = false;
        return {};
    });
    if (!written && !named) return std::unexpected(failed(written.error()));
    return written;
}

util::Result<std::optional<Job>> Journal::find(const std::string& id) {
    auto found = jobs("id = ?1", {id});
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::nullopt;
    return std::move(found->front());
}

util::Status Journal::setState(const std::string& id, JobState state, const std::optional<std::string>& error) {
    auto update = db_.prepare("UPDATE job SET state = ?2, error = ?3 WHERE id = ?1");
    if (!update) return std::unexpected(failed(update.error()));
    update->bind(1, id).bind(2, nameOf(state)).bind(3, error);
    if (auto done = update->run(); !done) return std::unexpected(failed(done.error()));
    return {};
}

util::Status Journal::markTaken(const std::string& id) { return setState(id, JobState::taken, std::nullopt); }

util::Status Journal::markNotTaken(const std::string& id, const std::string& error) {
    return setState(id, JobState::notTaken, error);
}

util::Status Journal::noteError(const std::string& id, const std::string& error) {
    auto update = db_.prepare("UPDATE job SET error = ?2 WHERE id = ?1");
    if (!update) return std::unexpected(failed(update.error()));
    update->bind(1, id).bind(2, error);
    if (auto done = update->run(); !done) return std::unexpected(failed(done.error()));
    return {};
}

util::Status Journal::endUpload(const std::string& id, const std::string& sessionId,
                                const std::vector<InvoiceStatus>& invoices) {
    auto written = db_.writing([&]() -> util::Status {
        auto update = db_.prepare(
            "UPDATE job SET state = 'ended', ended_at = ?2, session_id = ?3, error = NULL WHERE id = ?1");
        if (!update) return std::unexpected(update.error());
        update->bind(1, id).bind(2, nowText()).bind(3, sessionId);
        if (auto done = update->run(); !done) return done;
        // A job resumed after it ended has its outcome replaced, not doubled.
        auto clear = db_.prepare("DELETE FROM job_invoice WHERE job_id = ?1");
        if (!clear) return std::unexpected(clear.error());
        if (auto done = clear->bind(1, id).run(); !done) return done;
        for (std::size_t i = 0; i < invoices.size(); ++i) {
            const InvoiceStatus& invoice = invoices[i];
            auto insert = db_.prepare(
                "INSERT INTO job_invoice (job_id, ordinal, status_code, status_description, status_details, "
                "invoice_number, ksef_number, acquisition_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
            if (!insert) return std::unexpected(insert.error());
            insert->bind(1, id).bind(2, static_cast<std::int64_t>(i)).bind(3, std::int64_t{invoice.statusCode});
            insert->bind(4, invoice.statusDescription).bind(5, invoice.statusDetails).bind(6, invoice.invoiceNumber);
            insert->bind(7, invoice.ksefNumber).bind(8, invoice.acquisitionDate);
            if (auto done = insert->run(); !done) return done;
        }
        return {};
    });
    if (!written) return std::unexpected(failed(written.error()));
    return {};
}

util::Status Journal::noteUpoFile(const std::string& id, const std::string& path) {
    auto update = db_.prepare("UPDATE job SET upo_file = ?2 WHERE id = ?1");
    if (!update) return std::unexpected(failed(update.error()));
    if (auto done = update->bind(1, id).bind(2, path).run(); !done) return std::unexpected(failed(done.error()));
    return {};
}

util::Status Journal::saveFile(const std::string& id, const SavedFile& file) {
    auto insert = db_.prepare(
        "INSERT INTO saved_file (job_id, ksef_number, folder, file_name, format, size, sha256, saved_at, lang) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!insert) return std::unexpected(failed(insert.error()));
    insert->bind(1, id).bind(2, file.ksefNumber).bind(3, file.folder).bind(4, file.fileName).bind(5, file.format);
    insert->bind(6, static_cast<std::int64_t>(file.size)).bind(7, file.sha256).bind(8, nowText()).bind(9, file.lang);
    if (auto done = insert->run(); !done) return std::unexpected(failed(done.error()));
    return {};
}

util::Result<std::optional<SavedFile>> Journal::savedFile(const std::string& folder, const std::string& format,
                                                          const std::string& ksefNumber) {
    auto query = db_.prepare(
        "SELECT file_name, size, sha256, lang FROM saved_file WHERE folder = ?1 AND format = ?2 AND ksef_number = ?3 "
        "ORDER BY rowid DESC LIMIT 1");
    if (!query) return std::unexpected(failed(query.error()));
    query->bind(1, folder).bind(2, format).bind(3, ksefNumber);
    auto row = query->step();
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) return std::nullopt;
    return SavedFile{ksefNumber, folder, query->text(0).value_or(""), format,
                     static_cast<std::uint64_t>(query->integer(1).value_or(0)), query->text(2).value_or(""),
                     query->text(3).value_or("")};
}

util::Status Journal::endDownload(const std::string& id, const std::optional<std::string>& error) {
    auto update = db_.prepare("UPDATE job SET state = 'ended', ended_at = ?2, error = ?3 WHERE id = ?1");
    if (!update) return std::unexpected(failed(update.error()));
    if (auto done = update->bind(1, id).bind(2, nowText()).bind(3, error).run(); !done)
        return std::unexpected(failed(done.error()));
    return {};
}

util::Result<std::vector<Job>> Journal::sameInput(const std::string& env, const std::string& keyId,
                                                  const std::string& sha256) {
    return jobs("input_sha256 = ?1 AND env = ?2 AND key_id = ?3 AND kind <> 'download-invoices' "
                "ORDER BY started_unix DESC, rowid DESC",
                {sha256, env, keyId});
}

util::Result<std::vector<Job>> Journal::list(std::optional<std::int64_t> fromUnix, std::optional<std::int64_t> toUnix) {
    const auto bound = [](std::optional<std::int64_t> v) {
        return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
    };
    return jobs("(?1 IS NULL OR started_unix >= CAST(?1 AS INTEGER)) AND (?2 IS NULL OR started_unix <= CAST(?2 AS "
                "INTEGER)) ORDER BY started_unix, rowid",
                {bound(fromUnix), bound(toUnix)});
}

util::Result<std::vector<Job>> Journal::jobs(std::string_view where,
                                             const std::vector<std::optional<std::string>>& values) {
    auto query = db_.prepare(fmt::format("SELECT {} FROM job WHERE {}", kJobColumns, where));
    if (!query) return std::unexpected(failed(query.error()));
    for (std::size_t i = 0; i < values.size(); ++i) query->bind(static_cast<int>(i + 1), values[i]);
    std::vector<Job> found;
    for (;;) {
        auto row = query->step();
        if (!row) return std::unexpected(failed(row.error()));
        if (!*row) break;
        found.push_back(readJob(*query));
    }
    for (Job& job : found)
        if (auto loaded = loadInvoices(job); !loaded) return std::unexpected(loaded.error());
    return found;
}

util::Status Journal::loadInvoices(Job& job) {
    auto query = db_.prepare(
        "SELECT status_code, status_description, status_details, invoice_number, ksef_number, acquisition_date "
        "FROM job_invoice WHERE job_id = ?1 ORDER BY ordinal");
    if (!query) return std::unexpected(failed(query.error()));
    query->bind(1, job.id);
    for (;;) {
        auto row = query->step();
        if (!row) return std::unexpected(failed(row.error()));
        if (!*row) return {};
        InvoiceStatus invoice;
        invoice.statusCode = static_cast<std::int32_t>(query->integer(0).value_or(0));
        invoice.statusDescription = query->text(1).value_or("");
        invoice.statusDetails = query->text(2);
        invoice.invoiceNumber = query->text(3);
        invoice.ksefNumber = query->text(4);
        invoice.acquisitionDate = query->text(5);
        job.invoices.push_back(std::move(invoice));
    }
}

}  // namespace cli::journal
