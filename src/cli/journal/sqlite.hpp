#pragma once
// A thin owner of an SQLite connection and its prepared statements: errors as values with
// SQLite's own text, handles freed by RAII.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace cli::journal {

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept;
};

// One statement of a connection; binds count from 1, columns from 0.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bind(int index, const std::optional<std::int64_t>& value);
    // Runs to the next row: true with a row to read, false when done.
    util::Result<bool> step();
    // Runs a statement that yields no rows.
    util::Status run();
    std::optional<std::string> text(int column) const;
    std::optional<std::int64_t> integer(int column) const;

private:
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
    util::Status bound_;  // the first failed bind, reported by step()
};

class Connection {
public:
    // Opens the database file at path, a UTF-8 path on every platform, creating it when missing.
    static util::Result<Connection> open(const std::string& path);
    // Opens the database file at path for reading only: nothing of it is ever written.
    static util::Result<Connection> openReadOnly(const std::string& path);
    util::Status exec(const std::string& sql);
    util::Result<Statement> prepare(std::string_view sql);
    // Runs body inside BEGIN IMMEDIATE ... COMMIT: writers queue on the busy timeout
    // instead of failing halfway; a failed body rolls back.
    template <class Body>
    util::Status writing(Body&& body) {
        if (auto begun = exec("BEGIN IMMEDIATE"); !begun) return begun;
        util::Status done = body();
        if (done) done = exec("COMMIT");
        if (!done) (void)exec("ROLLBACK");
        return done;
    }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    static util::Result<Connection> openWith(const std::string& path, int flags);
    std::unique_ptr<sqlite3, ConnectionCloser> db_;
};

}  // namespace cli::journal
