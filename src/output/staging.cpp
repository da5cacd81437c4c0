#include "output/staging.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/quote.hpp"

namespace output {

namespace {

namespace platform = util::platform;

constexpr std::string_view kMarkName = "mark";
constexpr std::string_view kLockName = "lock";
constexpr std::string_view kFilesName = "files";
// Names are random; a run that meets this many taken ones in a row has a folder it cannot use.
constexpr int kMaxTries = 16;

std::string lockPath(const std::string& root) { return util::joinPath(root, std::string(kLockName)); }
std::string markPath(const std::string& root) { return util::joinPath(root, std::string(kMarkName)); }

// The folder carries the mark that only a run writes: it is a staging folder.
bool marked(const std::string& root) {
    const auto mark = util::readFile(markPath(root));
    return mark && *mark == kStagingMark;
}

std::string randomName() {
    const auto bytes = platform::newRandomUuid();
    return fmt::format("{}{:02x}{:02x}{:02x}{:02x}", kStagingPrefix, bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Everything in the folder but its mark and its lock file.
util::Status removeContents(const std::string& root) {
    auto names = platform::directoryEntries(root);
    if (!names) return std::unexpected(names.error());
    for (const auto& name : *names)
        if (name != kLockName && name != kMarkName)
            if (auto removed = platform::removeTree(util::joinPath(root, name)); !removed) return removed;
    return {};
}

// The marked folder without its lock file, when it holds its mark alone.
void removeMarkAlone(const std::string& root) {
    const auto names = platform::directoryEntries(root);
    if (!names || *names != std::vector<std::string>{std::string(kMarkName)}) return;
    if (!platform::removeFile(markPath(root))) return;
    (void)platform::removeEmptyDirectory(root);
}

// The folder goes only while its lock is held, its lock file next to last and its mark last: a
// folder that keeps either is found again by the next run.
void removeLocked(const std::string& root, platform::HeldLock lock) {
    if (!removeContents(root)) return;
    if (!platform::removeHeldLock(std::move(lock), lockPath(root))) return;
    removeMarkAlone(root);
}

void removeIfAbandoned(const std::string& root) {
    // Not a run's folder, or one killed before its mark: only an empty folder goes.
    if (!marked(root)) return (void)platform::removeEmptyDirectory(root);
    auto lock = platform::takeLock(lockPath(root));
    if (!lock) return;
    // Held by a live run, or no lock file: only a folder without one holds its mark alone.
    if (!*lock) return removeMarkAlone(root);
    removeLocked(root, std::move(**lock));
}

}  // namespace

void removeAbandonedStaging(const std::string& outDir) {
    auto names = platform::directoryEntries(outDir);
    if (!names) return;
    for (const auto& name : *names) {
        const std::string root = util::joinPath(outDir, name);
        // A link of that name leads to a folder that is not ours.
        if (name.starts_with(kStagingPrefix) && platform::isPlainDirectory(root)) removeIfAbandoned(root);
    }
}

util::Result<StagingFolder> StagingFolder::make(const std::string& outDir) {
    removeAbandonedStaging(outDir);
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        const std::string root = util::joinPath(outDir, randomName());
        auto made = platform::makeNewDirectory(root);
        if (!made) return std::unexpected(util::Error::wrap("staging folder", made.error()));
        if (!*made) continue;
        if (auto mark = util::writeFile(markPath(root), kStagingMark, 0600); !mark) {
            // Another run took the new folder for a killed one's and removed it.
            if (!platform::isPlainDirectory(root)) continue;
            return std::unexpected(util::Error::wrap("staging folder", mark.error()));
        }
        auto lock = platform::createHeldLock(lockPath(root));
        if (!lock) return std::unexpected(util::Error::wrap("staging folder", lock.error()));
        // Another run took the new folder for a killed one's and removed it.
        if (!*lock) continue;
        StagingFolder staging(outDir, root, std::move(**lock));
        auto files = platform::makeNewDirectory(staging.files_);
        if (!files) return std::unexpected(util::Error::wrap("staging folder", files.error()));
        if (*files) return staging;
    }
    return util::failure(fmt::format("staging folder: no new folder could be made in {}", util::quote(outDir)));
}

StagingFolder::StagingFolder(std::string outDir, std::string root, util::platform::HeldLock lock)
    : outDir_(std::move(outDir)),
      root_(std::move(root)),
      files_(util::joinPath(root_, std::string(kFilesName))),
      lock_(std::move(lock)) {}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : outDir_(std::move(other.outDir_)),
      root_(std::exchange(other.root_, {})),
      files_(std::move(other.files_)),
      lock_(std::move(other.lock_)) {}

StagingFolder::~StagingFolder() {
    if (!root_.empty() && lock_.held()) removeLocked(root_, std::move(lock_));
}

namespace {

// dir followed by its separator, as util::joinPath puts a name below it.
std::string prefixOf(const std::string& dir) {
    std::string prefix = util::joinPath(dir, "x");
    prefix.pop_back();
    return prefix;
}

// A quoted path shows its characters escaped: the text between the quotes.
std::string quotedInner(const std::string& text) {
    const std::string q = util::quote(text);
    return q.substr(1, q.size() - 2);
}

}  // namespace

std::string StagingFolder::shownText(std::string text) const {
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    };
    // The extraction names absolute paths, the rest paths below the output folder as given;
    // a path below the folder first, then the folder itself.
    std::vector<std::pair<std::string, std::string>> forms;
    const auto absoluteFiles = util::absolutePath(files_);
    const auto absoluteOut = util::absolutePath(outDir_);
    if (absoluteFiles && absoluteOut) forms.emplace_back(*absoluteFiles, *absoluteOut);
    forms.emplace_back(files_, outDir_);
    for (const auto& [from, to] : forms) {
        for (const auto& [f, t] : {std::pair{prefixOf(from), prefixOf(to)}, std::pair{from, to}}) {
            replaceAll(quotedInner(f), quotedInner(t));
            if (quotedInner(f) != f) replaceAll(f, t);
        }
    }
    return text;
}

util::Error StagingFolder::shown(const util::Error& error) const {
    const std::string message = shownText(error.message());
    if (!error.cause()) return util::Error(message);
    return util::Error::withCause(message, shown(*error.cause()));
}

}  // namespace output
