/*
 * Wraps SQLite's C calls so that failures come back as values carrying SQLite's message text. Both
 * ways of opening go through one helper that turns on extended result codes and the busy timeout.
 * A connection prepares statements; values are then bound in a chain, the statement is stepped,
 * and columns are read while step() reports a row. A failed bind is remembered and surfaces at the
 * step, so callers check once per statement.
 */
#include "cli/journal/sqlite.hpp"

#include <sqlite3.h>

#include <cctype>
#include <memory>
#include <string_view>

namespace cli::journal {

namespace {

// How long a run waits for another run that holds the journal (several scheduled tasks at once).
constexpr int kBusyTimeoutMs = 30'000;

util::Error lastError(sqlite3* db) { return util::Error(sqlite3_errmsg(db)); }

}  // namespace

// The v2 close tolerates statements that are still alive: SQLite keeps the connection until the
// last one is finalized, so destruction order does not matter.
void ConnectionCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
void StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text before returning, so a temporary may be bound.
    // After one failed bind the later ones are skipped, which keeps the first error.
    if (bound_ && sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8) != SQLITE_OK)
        bound_ = std::unexpected(lastError(db_));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (bound_ && sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK)
        bound_ = std::unexpected(lastError(db_));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    if (bound_ && sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) bound_ = std::unexpected(lastError(db_));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
    if (value) return bind(index, *value);
    if (bound_ && sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) bound_ = std::unexpected(lastError(db_));
    return *this;
}

util::Result<bool> Statement::step() {
    // A statement with a failed bind is not run at all, so it cannot write a row with a value
    // missing.
    if (!bound_) return std::unexpected(bound_.error());
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(lastError(db_));
}

util::Status Statement::run() {
    // A row, if one arrives, is not an error here; it is dropped and the statement goes no
    // further.
    auto stepped = step();
    if (!stepped) return std::unexpected(stepped.error());
    return {};
}

std::optional<std::string> Statement::text(int column) const {
    if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
    // The text call comes before the byte count, because it may convert the value and the count
    // must be that of the UTF-8 form.
    const auto* bytes = sqlite3_column_text(statement_.get(), column);
    const int n = sqlite3_column_bytes(statement_.get(), column);
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

std::optional<std::int64_t> Statement::integer(int column) const {
    if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement_.get(), column);
}

util::Result<Connection> Connection::openWith(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Owned before the result is checked, since SQLite usually hands out a handle even when
    // opening fails, and that handle must be closed too.
    Connection connection(raw);
    if (rc != SQLITE_OK) {
        if (!raw) return util::failure(sqlite3_errstr(rc));
        return std::unexpected(lastError(raw));
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    return connection;
}

util::Result<Connection> Connection::open(const std::string& path) {
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

namespace {

// path as a file: URI that says nothing will change it (no locks, no shared memory): every
// byte but the plain ones percent-encoded, a Windows drive path behind "///".
std::string immutableUri(const std::string& path) {
    std::string uri = path.starts_with('/') ? "file://" : "file:///";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            uri += '/';
        } else if (std::isalnum(b) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' || c == ':') {
            uri += c;
        } else {
            constexpr std::string_view kHex = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 0xF];
        }
    }
    return uri + "?immutable=1";
}

// Whether the first read of the connection can open what it needs (a journal in write-ahead
// mode needs its shared-memory file, which a read-only medium cannot have made).
bool readable(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &raw, nullptr) != SQLITE_OK)
        return (sqlite3_errcode(db) & 0xFF) != SQLITE_CANTOPEN;
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
    return (sqlite3_step(raw) & 0xFF) != SQLITE_CANTOPEN;
}

}  // namespace

util::Result<Connection> Connection::openReadOnly(const std::string& path) {
    auto connection = openWith(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!connection || readable(connection->db_.get())) return connection;
    // On a read-only medium nobody writes the journal: it is read as it lies.
    return openWith(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI);
}

util::Status Connection::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
    // Copies the message before it is freed.
    util::Error error(message ? message : sqlite3_errmsg(db_.get()));
    sqlite3_free(message);
    return std::unexpected(std::move(error));
}

util::Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // Compiles only the first statement in sql; scripts of several belong in exec().
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        return std::unexpected(lastError(db_.get()));
    return Statement(db_.get(), statement);
}

}  // namespace cli::journal
