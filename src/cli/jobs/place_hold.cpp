#include "cli/jobs/place_hold.hpp"

#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/quote.hpp"
#include "util/sha256.hpp"
#include "util/stop_signals.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

namespace platform = util::platform;

// How often a waiting run looks whether the place is free.
constexpr std::chrono::milliseconds kLookAgain{200};

// The folder of the places' locks: this user's own, beside the program's other state.
util::Result<std::string> placesFolder() {
    auto state = platform::userStateDirectory();
    if (!state) return std::unexpected(state.error());
    const std::string folder = util::joinPath(util::joinPath(*state, "brisval-cli"), "places");
    if (auto made = platform::makeDirectories(folder, 0700); !made) return std::unexpected(made.error());
    if (auto narrowed = platform::makeFolderPrivate(folder); !narrowed) return std::unexpected(narrowed.error());
    return folder;
}

// The lock of the place, or none while another run holds it. A lock file that a killed run
// left is taken over; one that its holder removes meanwhile is made again.
util::Result<std::optional<platform::HeldLock>> tryLock(const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto created = platform::createHeldLock(path);
        if (!created) return std::unexpected(created.error());
        if (*created) return created;
        auto taken = platform::takeLock(path);
        if (!taken) return std::unexpected(taken.error());
        if (*taken) return taken;
        if (platform::pathExists(path)) return std::nullopt;
    }
    return std::nullopt;
}

// Who holds the place, as its note says: "process <pid>, started <time>".
std::string holderOf(const std::string& note) {
    auto text = util::readFile(note);
    if (!text || text->empty()) return "its process unknown";
    return *text;
}

}  // namespace

util::Result<PlaceHold> PlaceHold::take(const std::string& key, const std::string& shown,
                                        std::chrono::milliseconds bound,
                                        const std::function<void(const std::string&)>& waiting) {
    auto folder = placesFolder();
    if (!folder) return util::failure("hold the output place", folder.error());
    const std::string name = util::sha256Hex(key).substr(0, 32);
    const std::string lock = util::joinPath(*folder, name + ".lock");
    const std::string note = util::joinPath(*folder, name + ".run");
    const auto until = std::chrono::steady_clock::now() + bound;
    for (bool told = false;;) {
        auto held = tryLock(lock);
        if (!held) return util::failure("hold the output place", held.error());
        if (*held) {
            util::Timestamp started = platform::now();
            started.nanos = 0;
            const std::string self =
                fmt::format("process {}, started {}", platform::processId(), util::formatWithZone(started));
            // The note only names the run for another one's line: a run goes on without it.
            (void)util::writeFile(note, self, 0600);
            // A run stopped from outside lets its place go leaving nothing (the system drops the
            // lock itself; a run killed outright leaves the two files to the next run there).
            platform::removeWhenStopped(note);
            platform::removeWhenStopped(lock);
            return PlaceHold(lock, note, std::move(**held));
        }
        const std::string other = holderOf(note);
        if (std::chrono::steady_clock::now() >= until)
            return util::failure(fmt::format("another run writes into {} ({}); try again once it has ended",
                                             util::quote(shown), other));
        if (!told) waiting(fmt::format("Waiting for the other run that writes into {} ({})", shown, other));
        told = true;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            kLookAgain,
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()) +
                std::chrono::milliseconds(1)));
    }
}

PlaceHold::~PlaceHold() {
    if (!held_.held()) return;
    platform::keepWhenStopped(note_);
    platform::keepWhenStopped(lock_);
    (void)platform::removeFile(note_);
    (void)platform::removeHeldLock(std::move(held_), lock_);
}

std::string folderPlaceKey(const std::string& dir) {
    std::string existing = dir;
    std::vector<std::string> below;
    while (!existing.empty() && !platform::isDirectory(existing)) {
        // "out/" is "out".
        if (existing.size() > 1 && (existing.back() == '/' || existing.back() == platform::pathSeparator())) {
            existing.pop_back();
            continue;
        }
        below.push_back(util::baseName(existing));
        const std::string up = util::dirName(existing);
        if (up == existing) break;
        existing = up;
    }
    std::string key = platform::resolvedPath(existing.empty() ? "." : existing);
    for (auto name = below.rbegin(); name != below.rend(); ++name)
        if (!name->empty()) key = util::joinPath(key, *name);
    return platform::samePathKey(key);
}

util::Result<std::optional<PlaceHold>> holdPlace(const std::string& key, const std::string& shown) {
    if (key.empty()) return std::optional<PlaceHold>();
    auto held = PlaceHold::take(key, shown, kPlaceWait, [](const std::string& line) { msg(line); });
    if (!held) return std::unexpected(held.error());
    return std::optional<PlaceHold>(std::move(*held));
}

void removeStaleWrites(const std::string& file) {
    const std::string target = platform::writeTarget(file);
    const std::string folder = util::dirName(target);
    auto names = platform::directoryEntries(folder.empty() ? "." : folder);
    if (!names) return;
    for (const auto& name : *names)
        if (platform::isBesideName(name, target)) (void)platform::removeFile(util::joinPath(folder, name));
}

}  // namespace cli
