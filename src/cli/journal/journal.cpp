#include "cli/journal/journal.hpp"

#include <fmt/format.h>

#include "cli/journal/schema.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"

namespace cli::journal {

namespace {

constexpr std::string_view kFileName = "journal.sqlite3";

// The user's own journal; its folder, made here when missing, is private to the user.
util::Result<std::string> defaultPath() {
    auto state = util::platform::userStateDirectory();
    if (!state) return std::unexpected(state.error());
    const std::string folder = util::joinPath(*state, "brisval-cli");
    if (auto made = util::platform::makeDirectories(folder, 0700); !made) return std::unexpected(made.error());
    return util::joinPath(folder, std::string(kFileName));
}

}  // namespace

util::Result<std::optional<Journal>> Journal::openDefault() {
    const auto named = util::platform::environmentVariable("BRISVAL_JOURNAL");
    if (named && *named == "off") return std::nullopt;
    if (named && !named->empty()) return open(*named);
    auto path = defaultPath();
    if (!path) return std::unexpected(util::Error::wrap("journal", path.error()));
    return open(*path);
}

util::Result<Journal> Journal::open(const std::string& path) {
    auto connection = Connection::open(path, true);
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

util::Status Journal::migrate() {
    // Write-ahead logging lets readers and a writer work at once; where the file system
    // cannot have it (some network shares) SQLite keeps its rollback journal, which is fine.
    (void)db_.exec("PRAGMA journal_mode=WAL");
    if (auto set = db_.exec("PRAGMA synchronous=NORMAL"); !set) return set;
    const auto steps = schemaSteps();
    const auto latest = static_cast<std::int64_t>(steps.size());
    auto version = versionOf(db_);
    if (!version) return std::unexpected(version.error());
    if (*version == latest) return {};  // the usual case: no write, so a read-only journal still opens
    return db_.writing([&]() -> util::Status {
        // Another run may have brought it up to date while this one waited for the lock.
        auto current = versionOf(db_);
        if (!current) return std::unexpected(current.error());
        if (*current > latest)
            return util::failure(fmt::format("made by a newer brisval-cli (journal version {}, this program knows {})",
                                             *current, latest));
        for (auto v = *current; v < latest; ++v)
            if (auto stepped = db_.exec(std::string(steps[static_cast<std::size_t>(v)])); !stepped) return stepped;
        return db_.exec(fmt::format("PRAGMA user_version={}", latest));
    });
}

}  // namespace cli::journal
