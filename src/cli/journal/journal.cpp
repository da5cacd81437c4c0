#include "cli/journal/journal.hpp"

#include <fmt/format.h>

#include "cli/journal/schema.hpp"
#include "util/ascii.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"

namespace cli::journal {

namespace {

constexpr std::string_view kFileName = "journal.sqlite3";

// The user's own journal; its folder, made here when missing, is private to the user (one
// made by an earlier version with wider bits is narrowed): it holds file names and invoice and
// KSeF numbers.
util::Result<std::string> defaultPath() {
    auto state = util::platform::userStateDirectory();
    if (!state) return std::unexpected(state.error());
    const std::string folder = util::joinPath(*state, "brisval-cli");
    if (auto made = util::platform::makeDirectories(folder, 0700); !made) return std::unexpected(made.error());
    if (auto narrowed = util::platform::makeFolderPrivate(folder); !narrowed) return std::unexpected(narrowed.error());
    return util::joinPath(folder, std::string(kFileName));
}

// "off" in any letter case turns the journal off; cmd keeps the blank of "set X=off ".
bool turnedOff(std::string_view value) { return util::equalNoCase(util::trimBlanks(value), "off"); }

// A new journal file is made private to its user before SQLite opens it; SQLite gives its
// side files (the log, the shared memory) the same bits. A file already there keeps its own,
// and one that cannot be made here is left to SQLite, whose error names the cause.
void createPrivate(const std::string& path) { (void)util::platform::createPrivateFile(path); }

util::Error newerVersion(std::int64_t version, std::int64_t latest) {
    return util::Error(
        fmt::format("made by a newer brisval-cli (journal version {}, this program knows {})", version, latest));
}

// The journal's path: BRISVAL_JOURNAL's, or the user's own; nothing when it is off.
util::Result<std::optional<std::string>> journalPath() {
    const auto named = util::platform::environmentVariable("BRISVAL_JOURNAL");
    if (named && turnedOff(*named)) return std::nullopt;
    if (named && !named->empty()) return *named;
    auto path = defaultPath();
    if (!path) return std::unexpected(util::Error::wrap("journal", path.error()));
    return *path;
}

}  // namespace

util::Result<std::optional<Journal>> Journal::openDefault() {
    auto path = journalPath();
    if (!path) return std::unexpected(path.error());
    if (!*path) return std::nullopt;
    return open(**path);
}

util::Result<std::optional<Journal>> Journal::openDefaultForReading() {
    auto path = journalPath();
    if (!path) return std::unexpected(path.error());
    if (!*path) return std::nullopt;
    if (!util::platform::pathExists(**path)) return open(**path);
    auto connection = Connection::openReadOnly(**path);
    if (!connection) return std::unexpected(util::Error::wrap("journal " + **path, connection.error()));
    Journal journal(**path, std::move(*connection));
    auto version = journal.version();
    if (!version) return std::unexpected(journal.failed(version.error()));
    const auto latest = static_cast<std::int64_t>(schemaSteps().size());
    if (*version > latest) return std::unexpected(journal.failed(newerVersion(*version, latest)));
    if (*version < latest) return open(**path);
    return journal;
}

util::Result<Journal> Journal::open(const std::string& path) {
    createPrivate(path);
    auto connection = Connection::open(path);
    if (!connection) return std::unexpected(util::Error::wrap("journal " + path, connection.error()));
    Journal journal(path, std::move(*connection));
    if (auto ready = journal.migrate(); !ready) return std::unexpected(journal.failed(ready.error()));
    return journal;
}

util::Error Journal::failed(const util::Error& cause) const { return util::Error::wrap("journal " + path_, cause); }

namespace {

util::Result<std::int64_t> versionOf(Connection& db) {
    auto query = db.prepare("PRAGMA user_version");
    if (!query) return std::unexpected(query.error());
    auto row = query->step();
    if (!row) return std::unexpected(row.error());
    return query->integer(0).value_or(0);
}

}  // namespace

util::Result<std::int64_t> Journal::version() { return versionOf(db_); }

// Write-ahead logging lets readers and a writer work at once, but its shared memory does not
// reach other machines: a journal on a network file system keeps SQLite's rollback journal,
// whose locks the file server holds. A local file system that cannot have the log (rare)
// keeps the rollback journal too.
util::Status Journal::chooseJournalMode() {
    const auto network = util::platform::networkFileSystemOf(path_);
    auto mode = db_.prepare(network ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL");
    if (!mode) return std::unexpected(mode.error());
    auto row = mode->step();
    if (!network) return {};
    if (!row) return std::unexpected(row.error());
    if (*row && util::equalNoCase(mode->text(0).value_or(""), "delete")) return {};
    return util::failure(
        fmt::format("on {} the journal cannot keep its write-ahead log, and another run still "
                    "uses it: {}",
                    *network, mode->text(0).value_or("no journal mode")));
}

util::Status Journal::migrate() {
    if (auto chosen = chooseJournalMode(); !chosen) return chosen;
    // A committed "sending" row is all that stops a second send after a crash of the system:
    // every commit reaches the disk before the request goes out.
    if (auto set = db_.exec("PRAGMA synchronous=FULL"); !set) return set;
    const auto steps = schemaSteps();
    const auto latest = static_cast<std::int64_t>(steps.size());
    auto version = versionOf(db_);
    if (!version) return std::unexpected(version.error());
    if (*version == latest) return {};  // the usual case: no write, so a read-only journal still opens
    return db_.writing([&]() -> util::Status {
        // Another run may have brought it up to date while this one waited for the lock.
        auto current = versionOf(db_);
        if (!current) return std::unexpected(current.error());
        if (*current > latest) return std::unexpected(newerVersion(*current, latest));
        for (auto v = *current; v < latest; ++v)
            if (auto stepped = db_.exec(std::string(steps[static_cast<std::size_t>(v)])); !stepped) return stepped;
        return db_.exec(fmt::format("PRAGMA user_version={}", latest));
    });
}

}  // namespace cli::journal
