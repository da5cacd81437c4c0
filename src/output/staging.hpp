#pragma once
// The private folder that a download extracts its archive into. It lies inside the output
// folder, so that every file leaves it by a move within one file system, and is hidden and
// recognisable as ours: ".brisval-staging-<8 hex digits>", holding the mark "mark" (a file
// with kStagingMark, written first), the lock file "lock" and the folder "files" for the
// archive (so that no entry meets the mark or the lock file). A folder of that name without
// the mark is someone else's, whatever it holds: no run removes more of it than an empty
// folder, and no archive entry may take a name of that name space (see output/unzip.hpp).
//
// The lock tells a live run's folder from one that a killed run left behind: the system drops
// it with the process, however the process ends. Each run first removes every marked staging
// folder in the output folder whose lock it can take, one that holds its mark alone (a run
// killed between its mark and its lock), and an empty one; a run that loses its new folder to
// such a removal before it holds the lock makes another. The mark goes last, so that a folder
// that a removal left half-done is still known as ours.
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/platform.hpp"

namespace output {

inline constexpr std::string_view kStagingPrefix = ".brisval-staging-";
// What the mark of a staging folder holds, byte for byte.
inline constexpr std::string_view kStagingMark = "brisval-cli staging folder: removed by the next download here\n";

class StagingFolder {
public:
    // Removes the abandoned staging folders in outDir (which exists), then makes this run's.
    // Error: "staging folder: <reason>".
    static util::Result<StagingFolder> make(const std::string& outDir);
    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    // Removes the folder with whatever is still in it.
    ~StagingFolder();

    // The staging folder itself, for files of the run that are not the archive's.
    const std::string& root() const { return root_; }
    // The folder for the archive's files: outDir joined with the staging folder's names.
    const std::string& files() const { return files_; }
    // The error as the user should read it: a path into files() is shown as the path in the
    // output folder where that file belongs (in the path's plain, absolute and quoted forms).
    util::Error shown(const util::Error& error) const;

private:
    StagingFolder(std::string outDir, std::string root, util::platform::HeldLock lock);
    std::string shownText(std::string text) const;

    std::string outDir_;
    std::string root_;
    std::string files_;
    util::platform::HeldLock lock_;
};

// Removes the staging folders in outDir that no live run holds; what cannot be removed now
// stays for a later run.
void removeAbandonedStaging(const std::string& outDir);

}  // namespace output
