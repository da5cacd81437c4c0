// The journal's records of jobs: written at each step of a job, read by the guard against
// sending a file twice and by the history.
#include <algorithm>
#include <functional>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/journal/child_columns.hpp"
#include "cli/journal/journal.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli::journal {

namespace {

// Only members are recorded and read back: a derived value has no column to be read from.
static_assert(std::ranges::none_of(kJobColumns, [](const JobColumn& c) {
    // A derived row with a column name would get a place in the INSERT that withMember never
    // binds; one with a select would be read and dropped.
    return (!c.column.empty() || !c.select.empty()) && std::holds_alternative<DerivedValue>(c.field);
}));

// What the reads select for a column: the job table's column, or an expression; nothing for a
// derived value.
std::string_view selected(const JobColumn& c) { return c.column.empty() ? c.select : c.column; }

// The names that name gives the columns, in the table's order, leaving out those it gives none.
template <class Name>
std::vector<std::string_view> namesOf(Name name) {
    std::vector<std::string_view> names;
    for (const JobColumn& c : kJobColumns)
        if (std::string_view n = std::invoke(name, c); !n.empty()) names.push_back(n);
    return names;
}

// OR IGNORE leaves a row that already has this id untouched, as for a job resumed by its id.
// Columns and question marks come from one list, so their counts agree; record must bind in that
// order.
std::string insertSql() {
    const auto columns = namesOf(&JobColumn::column);
    const std::vector<std::string_view> binds(columns.size(), "?");
    return fmt::format("INSERT OR IGNORE INTO job ({}) VALUES ({})", fmt::join(columns, ", "), fmt::join(binds, ", "));
}

void bindValue(Statement& statement, int at, const auto& value) {
    using Value = std::remove_cvref_t<decltype(value)>;
    // Enums are stored by name, so reordering an enum does not change what stored rows mean. Other
    // integers, such as an invoice's 32-bit code, are widened to 64 bits, and the remaining types
    // go to a bind overload as they are.
    if constexpr (std::is_enum_v<Value>) statement.bind(at, nameOf(value));
    else if constexpr (std::is_integral_v<Value>) statement.bind(at, static_cast<std::int64_t>(value));
    else statement.bind(at, value);
}

// The member's type picks the overload. A plain member turns NULL into an empty text or 0, while
// an optional one keeps it as nullopt, so a value not recorded stays distinct from an empty one.
void readValue(const Statement& row, int at, std::string& value) { value = row.text(at).value_or(""); }
void readValue(const Statement& row, int at, std::optional<std::string>& value) { value = row.text(at); }
void readValue(const Statement& row, int at, std::int64_t& value) { value = row.integer(at).value_or(0); }
void readValue(const Statement& row, int at, std::optional<std::int64_t>& value) { value = row.integer(at); }
void readValue(const Statement& row, int at, std::int32_t& value) {
    value = static_cast<std::int32_t>(row.integer(at).value_or(0));
}
void readValue(const Statement& row, int at, std::uint64_t& value) {
    value = static_cast<std::uint64_t>(row.integer(at).value_or(0));
}
void readValue(const Statement& row, int at, JobKind& value) {
    value = jobKindNamed(row.text(at).value_or("")).value_or(JobKind::uploadInvoice);
}
// A state this program does not know (a newer one wrote it) counts as no known outcome.
void readValue(const Statement& row, int at, JobState& value) {
    value = jobStateNamed(row.text(at).value_or("")).value_or(JobState::sending);
}

// Calls use(member) for the member that field names; a derived field names none.
template <class Use>
void withMember(const JobField& field, Use use) {
    // use is instantiated for each member type in JobField, so a new type there needs a readValue
    // and a bindValue that accept it. The constexpr test keeps derived functions out, as
    // job.*member would not compile for them.
    std::visit(
        [&use](auto source) {
            if constexpr (!std::is_same_v<decltype(source), DerivedValue>) use(source);
        },
        field);
}

// at counts selected columns, not rows of kJobColumns, and the skip is the same test by which
// namesOf(selected) drops a name. So state is read at 13, the four derived rows after it are
// skipped, and session_id is read at 14. invoices stays empty here; loadInvoices fills it.
Job readJob(const Statement& row) {
    Job job;
    int at = 0;
    for (const JobColumn& c : kJobColumns) {
        if (selected(c).empty()) continue;
        withMember(c.field, [&](auto member) { readValue(row, at, job.*member); });
        ++at;
    }
    return job;
}

// Binds the members of row that a child table's columns name, from first on.
template <class Row, class... Columns>
void bindRow(Statement& statement, int first, const Row& row, const std::tuple<Columns...>& columns) {
    // The comma fold runs left to right, so parameters follow the order of the columns tuple, and
    // the INSERT must list its names in that same order.
    std::apply([&](const auto&... c) { (bindValue(statement, first++, row.*c.member), ...); }, columns);
}

// The child that a row selected with a child table's columns holds.
template <class Row, class... Columns>
Row readRow(const Statement& statement, const std::tuple<Columns...>& columns) {
    Row row;
    std::apply(
        [&](const auto&... c) {
            int at = 0;
            (readValue(statement, at++, row.*c.member), ...);
        },
        columns);
    return row;
}

// INSERT INTO table with the given columns first, then those of a child table's columns.
template <class Columns>
std::string insertChildSql(std::string_view table, std::string_view given, std::size_t givenCount,
                           const Columns& columns) {
    // givenCount must equal the number of names in given. For the two names job_id and ordinal the
    // child's first column lands at ?3, which is why callers pass 3 to bindRow.
    const auto names = columnNames(columns);
    const std::vector<std::string_view> binds(givenCount + names.size(), "?");
    return fmt::format("INSERT INTO {} ({}, {}) VALUES ({})", table, given, fmt::join(names, ", "),
                       fmt::join(binds, ", "));
}

// Prepares sql, binds values to it from ?1 on and runs it: a statement that yields no rows.
template <class... Values>
util::Status runOne(Connection& db, std::string_view sql, const Values&... values) {
    // Values go to ?1, ?2 and so on in the order of the arguments, wherever sql mentions them.
    // Errors come back without the journal's name; the callers add it, once, through journalNamed
    // or failed.
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    int at = 1;
    (bindValue(*statement, at++, values), ...);
    return statement->run();
}

std::string nowText() { return util::formatRfc3339Micros(util::platform::now()); }

}  // namespace

// at moves on only for rows with a column name, the same test as in insertSql, so session_id goes
// to ?15. savedFiles is not stored, as reads count the saved_file rows instead, and the invoices
// are left to endUpload.
util::Status Journal::record(const Job& job) {
    auto insert = db_.prepare(insertSql());
    if (!insert) return std::unexpected(failed(insert.error()));
    int at = 1;
    for (const JobColumn& c : kJobColumns) {
        if (c.column.empty()) continue;
        withMember(c.field, [&](auto member) { bindValue(*insert, at, job.*member); });
        ++at;
    }
    if (auto done = insert->run(); !done) return std::unexpected(failed(done.error()));
    return {};
}

// Opens no transaction of its own and stops at the first error, when the keys before it are
// already inserted; recordUnless calls it inside its write transaction.
util::Status Journal::recordKeys(const std::string& id, const std::vector<InvoiceKey>& keys) {
    for (const InvoiceKey& key : keys) {
        if (auto done = journalNamed(runOne(db_, "INSERT INTO job_key (job_id, seller_nip, kind, number) VALUES (?1, "
                                                 "?2, ?3, ?4)",
                                            id, key.sellerNip, key.kind, key.number));
            !done)
            return done;
    }
    return {};
}

util::Result<std::string> Journal::recordUnless(const Job& job, const std::vector<InvoiceKey>& keys,
                                                const InputCheck& check) {
    // Errors of the body come named after the journal already; those of BEGIN and COMMIT not.
    bool named = false;
    Job recorded = job;
    auto written = db_.writing([&]() -> util::Status {
        // Set on entry and cleared only on success: if BEGIN fails the body never ran, and if
        // COMMIT fails it ran to its end, so in both cases named is false and the error still gets
        // the journal's name below.
        named = true;
        auto earlier = sameInput(job.env, job.keyId, job.inputSha256.value_or(""));
        if (!earlier) return std::unexpected(earlier.error());
        auto sameKey = sameKeys(job.env, job.keyId, keys);
        if (!sameKey) return std::unexpected(sameKey.error());
        auto fresh = check(*earlier, *sameKey);
        if (!fresh) return std::unexpected(fresh.error());
        if (*fresh) {
            // The new job takes the id that check named. The old rows must go first: record
            // inserts with OR IGNORE and would otherwise keep the old entry, and the old keys
            // would stay beside the new ones.
            recorded.id = **fresh;
            for (std::string_view sql : {"DELETE FROM job_key WHERE job_id = ?1", "DELETE FROM job WHERE id = ?1"})
                if (auto done = journalNamed(runOne(db_, sql, recorded.id)); !done) return done;
        }
        if (auto done = record(recorded); !done) return done;
        if (auto done = recordKeys(recorded.id, keys); !done) return done;
        named = false;
        return {};
    });
    if (!written && !named) return std::unexpected(failed(written.error()));
    if (!written) return std::unexpected(written.error());
    return recorded.id;
}

util::Result<std::optional<Job>> Journal::find(const std::string& id) {
    auto found = jobs("id = ?1", {id});
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::nullopt;
    return std::move(found->front());
}

util::Status Journal::journalNamed(util::Status done) const {
    if (!done) return std::unexpected(failed(done.error()));
    return done;
}

// Writes both fields in one statement. markTaken passes no error and so clears one left by an
// earlier run under the same id.
util::Status Journal::setState(const std::string& id, JobState state, const std::optional<std::string>& error) {
    return journalNamed(runOne(db_, "UPDATE job SET state = ?2, error = ?3 WHERE id = ?1", id, state, error));
}

util::Status Journal::markTaken(const std::string& id) { return setState(id, JobState::taken, std::nullopt); }

util::Status Journal::markNotTaken(const std::string& id, const std::string& error) {
    return setState(id, JobState::notTaken, error);
}

util::Status Journal::markNotFound(const std::string& id, const std::string& error) {
    return setState(id, JobState::notFound, error);
}

util::Status Journal::moveDownload(const std::string& id, const Job& to) {
    return journalNamed(runOne(db_, "UPDATE job SET output = ?2, format = ?3, place = ?4 WHERE id = ?1", id, to.output,
                               to.format, to.place));
}

util::Status Journal::noteError(const std::string& id, const std::string& error) {
    // On a download that has ended, an error written here turns its outcome to failed and takes it
    // out of savedInto's results; for an upload outcomeOf ignores it.
    return journalNamed(runOne(db_, "UPDATE job SET error = ?2 WHERE id = ?1", id, error));
}

util::Status Journal::countRetry(const std::string& id) {
    // The addition happens in SQL, so two runs counting at once do not overwrite each other's
    // number.
    return journalNamed(runOne(db_, "UPDATE job SET retries = retries + 1 WHERE id = ?1", id));
}

util::Status Journal::endUpload(const std::string& id, const std::string& sessionId,
                                const std::vector<InvoiceStatus>& invoices) {
    // State and invoices change in one transaction, so that another run does not read an ended job
    // with part of its invoices: of codes 200 and 400, the first row alone would pass for
    // accepted.
    auto written = db_.writing([&]() -> util::Status {
        if (auto done = runOne(
                db_, "UPDATE job SET state = 'ended', ended_at = ?2, session_id = ?3, error = NULL WHERE id = ?1", id,
                nowText(), sessionId);
            !done)
            return done;
        // A job resumed after it ended has its outcome replaced, not doubled.
        if (auto done = runOne(db_, "DELETE FROM job_invoice WHERE job_id = ?1", id); !done) return done;
        const std::string sql = insertChildSql("job_invoice", "job_id, ordinal", 2, kInvoiceColumns);
        for (std::size_t i = 0; i < invoices.size(); ++i) {
            auto insert = db_.prepare(sql);
            if (!insert) return std::unexpected(insert.error());
            insert->bind(1, id).bind(2, static_cast<std::int64_t>(i));
            bindRow(*insert, 3, invoices[i], kInvoiceColumns);
            if (auto done = insert->run(); !done) return done;
        }
        return {};
    });
    if (!written) return std::unexpected(failed(written.error()));
    return {};
}

util::Status Journal::noteUpoFile(const std::string& id, const std::string& path) {
    return journalNamed(runOne(db_, "UPDATE job SET upo_file = ?2 WHERE id = ?1", id, path));
}

util::Status Journal::saveFile(const std::string& id, const SavedFile& file) {
    auto insert = db_.prepare(insertChildSql("saved_file", "job_id, saved_at", 2, kSavedFileColumns));
    if (!insert) return std::unexpected(failed(insert.error()));
    insert->bind(1, id).bind(2, nowText());
    bindRow(*insert, 3, file, kSavedFileColumns);
    return journalNamed(insert->run());
}

util::Result<std::optional<SavedFile>> Journal::savedFile(const std::string& folder, const std::string& format,
                                                          const std::string& ksefNumber) {
    // If several rows match, the highest rowid is the one taken. Only the journal is asked: the
    // file itself may have been moved or deleted since.
    auto query = db_.prepare(fmt::format(
        "SELECT {} FROM saved_file WHERE folder = ?1 AND format = ?2 AND ksef_number = ?3 ORDER BY rowid DESC LIMIT 1",
        fmt::join(columnNames(kSavedFileColumns), ", ")));
    if (!query) return std::unexpected(failed(query.error()));
    query->bind(1, folder).bind(2, format).bind(3, ksefNumber);
    auto row = query->step();
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) return std::nullopt;
    return readRow<SavedFile>(*query, kSavedFileColumns);
}

util::Status Journal::endDownload(const std::string& id, const std::optional<std::string>& error) {
    // With an error the job still ends, and outcomeOf calls it failed. Without one, an error left
    // by an earlier run is cleared, so that savedInto can find the job.
    return journalNamed(
        runOne(db_, "UPDATE job SET state = 'ended', ended_at = ?2, error = ?3 WHERE id = ?1", id, nowText(), error));
}

util::Result<std::vector<Job>> Journal::sameInput(const std::string& env, const std::string& keyId,
                                                  const std::string& sha256) {
    // Rows whose input_sha256 is NULL match nothing, as NULL equals no value in SQL. rowid breaks
    // ties between jobs with the same started_unix.
    return jobs(
        "input_sha256 = ?1 AND env = ?2 AND key_id = ?3 AND kind <> 'download-invoices' "
        "ORDER BY started_unix DESC, rowid DESC",
        {sha256, env, keyId});
}

util::Result<std::vector<KeyMatch>> Journal::sameKeys(const std::string& env, const std::string& keyId,
                                                      const std::vector<InvoiceKey>& keys) {
    std::vector<KeyMatch> found;
    for (const InvoiceKey& key : keys) {
        // DISTINCT gives a job once per key even if its upload recorded that key twice. Results
        // follow the order of keys, newest first within each, and a job that matches two keys
        // appears twice.
        auto query = db_.prepare(
            "SELECT DISTINCT job.id, job.started_unix, job.rowid FROM job_key JOIN job ON job.id = job_key.job_id "
            "WHERE job_key.seller_nip = ?1 AND job_key.number = ?2 AND job_key.kind = ?3 AND job.env = ?4 AND "
            "job.key_id = ?5 ORDER BY job.started_unix DESC, job.rowid DESC");
        if (!query) return std::unexpected(failed(query.error()));
        query->bind(1, key.sellerNip).bind(2, key.number).bind(3, key.kind).bind(4, env).bind(5, keyId);
        // The ids are collected first, so this query has been stepped to its end before find reads
        // each job in full with its invoices.
        std::vector<std::string> ids;
        for (;;) {
            auto row = query->step();
            if (!row) return std::unexpected(failed(row.error()));
            if (!*row) break;
            ids.push_back(query->text(0).value_or(""));
        }
        for (const std::string& id : ids) {
            auto job = find(id);
            if (!job) return std::unexpected(job.error());
            if (*job) found.push_back({std::move(**job), key});
        }
    }
    return found;
}

util::Result<std::vector<Job>> Journal::savedInto(JobKind kind, const std::string& env, const std::string& keyId,
                                                  const std::string& subjectType, const std::string& format,
                                                  const std::string& place) {
    return jobs(
        "place = ?1 AND kind = ?2 AND env = ?3 AND key_id = ?4 AND subject_type = ?5 AND format = ?6 AND "
        "state = 'ended' AND error IS NULL ORDER BY started_unix, rowid",
        {place, std::string(nameOf(kind)), env, keyId, subjectType, format});
}

util::Result<std::vector<Job>> Journal::list(std::optional<std::int64_t> fromUnix, std::optional<std::int64_t> toUnix,
                                             const std::optional<std::string>& profile) {
    // jobs binds texts only, so the bounds travel as digits and the CAST makes the comparison
    // numeric; as texts, 9 would sort after 10. An absent bound or profile is NULL, which makes
    // its condition true. Given a profile, jobs stored without one drop out.
    const auto bound = [](std::optional<std::int64_t> v) {
        return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
    };
    return jobs(
        "(?1 IS NULL OR started_unix >= CAST(?1 AS INTEGER)) AND (?2 IS NULL OR started_unix <= CAST(?2 AS "
        "INTEGER)) AND (?3 IS NULL OR lower(profile) = lower(?3)) ORDER BY started_unix, rowid",
        {bound(fromUnix), bound(toUnix), profile});
}

util::Result<std::vector<Job>> Journal::jobs(std::string_view where,
                                             const std::vector<std::optional<std::string>>& values) {
    // where is pasted into the statement, ORDER BY included, so it must be fixed text from this
    // code; whatever varies goes through values, the first of which is ?1.
    auto query = db_.prepare(fmt::format("SELECT {} FROM job WHERE {}", fmt::join(namesOf(selected), ", "), where));
    if (!query) return std::unexpected(failed(query.error()));
    for (std::size_t i = 0; i < values.size(); ++i) query->bind(static_cast<int>(i + 1), values[i]);
    std::vector<Job> found;
    for (;;) {
        auto row = query->step();
        if (!row) return std::unexpected(failed(row.error()));
        if (!*row) break;
        found.push_back(readJob(*query));
    }
    // Without its invoices an ended upload would have the outcome unknown, so they are loaded for
    // each job found. One failure gives up the whole list.
    for (Job& job : found)
        if (auto loaded = loadInvoices(job); !loaded) return std::unexpected(loaded.error());
    return found;
}

util::Status Journal::loadInvoices(Job& job) {
    auto query = db_.prepare(fmt::format("SELECT {} FROM job_invoice WHERE job_id = ?1 ORDER BY ordinal",
                                         fmt::join(columnNames(kInvoiceColumns), ", ")));
    if (!query) return std::unexpected(failed(query.error()));
    query->bind(1, job.id);
    for (;;) {
        auto row = query->step();
        if (!row) return std::unexpected(failed(row.error()));
        if (!*row) return {};
        // Appends, so job.invoices must be empty on entry, as readJob leaves it; a job without
        // rows in job_invoice keeps an empty list.
        job.invoices.push_back(readRow<InvoiceStatus>(*query, kInvoiceColumns));
    }
}

}  // namespace cli::journal
