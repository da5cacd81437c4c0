#pragma once
// One run at a time per output place (a download's folder, a metadata file): a run holds its
// place while it chooses its range and writes its files, so that a second run into the same
// place waits for the first and then finds what the first saved, instead of saving it again
// beside it. The place is keyed as the journal keys it (the resolved path; on Windows without
// regard to letter case); the lock is a file of this user's program state, whose lock the system
// drops when its run ends however it ends.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "util/error.hpp"
#include "util/platform.hpp"

namespace cli {

// How long a run waits for another that holds its place before it stops with a line naming it.
inline constexpr std::chrono::minutes kPlaceWait{30};

class PlaceHold {
public:
    PlaceHold(PlaceHold&& other) noexcept = default;
    PlaceHold& operator=(PlaceHold&&) = delete;
    PlaceHold(const PlaceHold&) = delete;
    PlaceHold& operator=(const PlaceHold&) = delete;
    // Lets the place go: its lock file and the note of the run that held it are removed.
    ~PlaceHold();

    // Takes the place of key (a place key of the journal); shown is the place as the user named
    // it. While another run holds it, waiting says so once (a line naming that run's process id
    // and start time) and the run waits up to bound; then it stops: "another run writes into
    // <shown> (process <pid>, started <time>)". Errors of the state folder stop the run too.
    static util::Result<PlaceHold> take(const std::string& key, const std::string& shown,
                                        std::chrono::milliseconds bound,
                                        const std::function<void(const std::string&)>& waiting);

private:
    PlaceHold(std::string lock, std::string note, util::platform::HeldLock held)
        : lock_(std::move(lock)), note_(std::move(note)), held_(std::move(held)) {}
    std::string lock_, note_;
    util::platform::HeldLock held_;
};

// The place of key taken for a command's run, waiting up to kPlaceWait with its line on the
// console; none when key is empty (no place named: the command's own checks say so).
util::Result<std::optional<PlaceHold>> holdPlace(const std::string& key, const std::string& shown);

// The key of a download's folder for its hold: the journal's key of it once it exists; before
// that, its nearest folder that exists, resolved, with the rest of its path below, so that a run
// that makes the folder and one that comes just after it key it alike.
std::string folderPlaceKey(const std::string& dir);

// The files that a killed run of this program left beside file while writing it whole (its
// ".<name>.<hex>.tmp"), removed: called by the run that holds file's place, which no other run
// writes meanwhile.
void removeStaleWrites(const std::string& file);

}  // namespace cli
