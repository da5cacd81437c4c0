// The platform's moves that never replace a file, the locks that end with their process, and
// the folder operations of a download's staging folder.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace {

namespace platform = util::platform;
using testkit::ScratchDir;

std::string contentOf(const std::string& path) { return util::readFile(path).value_or("<none>"); }

// "true", "false", or the error's text.
std::string outcome(const util::Result<bool>& r) { return r ? (*r ? "true" : "false") : r.error().message(); }

// A failed write is recorded without ending the test, as ADD_FAILURE is not fatal; the checks
// after it still run.
void put(const std::string& path, const std::string& bytes) {
    if (auto st = util::writeFile(path, bytes, 0644); !st) ADD_FAILURE() << st.error().message();
}

TEST(MoveIfFree, MovesToAFreeNameAndNeverOverAnything) {
    ScratchDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
    // The link's target does not exist, so a check that follows links would take this name for
    // free.
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    put(dir / "file", "there before");
    struct Case {
        std::string to;
        bool moved;
        std::string left;  // what is at to afterwards ("<none>": no readable file)
    };
    const Case cases[] = {
        {"free", true, "new"},
        {"file", false, "there before"},
        {"folder", false, "<none>"},
        {"dangling", false, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Made again on each pass, because the pass with the free name has moved it away.
        put(dir / "new", "new");
        auto moved = platform::moveIfFree(dir / "new", dir / c.to);
        // The outer result tells of errors only; a taken name is a normal answer, false in the
        // inner value.
        ASSERT_TRUE(moved) << moved.error().message();
        EXPECT_EQ(*moved, c.moved);
        EXPECT_EQ(contentOf(dir / c.to), c.left);
        // A refused move must leave the source where it was, with its bytes.
        EXPECT_EQ(contentOf(dir / "new"), c.moved ? "<none>" : "new");
    }
    // The file must not have been moved into the folder either, as the mv command would do, and
    // the link must still be the link.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "dangling"), "nowhere");
}

TEST(MoveIfFree, AFileMadeBetweenTheCheckAndTheMoveIsNotReplaced) {
    ScratchDir dir;
    put(dir / "staged", "ours");
    // The caller found the name free; another program makes a file there before the move.
    ASSERT_FALSE(platform::pathExists(dir / "target"));
    put(dir / "target", "made meanwhile");
    auto moved = platform::moveIfFree(dir / "staged", dir / "target");
    ASSERT_TRUE(moved);
    EXPECT_FALSE(*moved);
    EXPECT_EQ(contentOf(dir / "target"), "made meanwhile");
    EXPECT_EQ(contentOf(dir / "staged"), "ours");
}

TEST(MoveIfFree, AMissingSourceIsAnError) {
    ScratchDir dir;
    auto moved = platform::moveIfFree(dir / "gone", dir / "target");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(),
              "rename " + (dir / "gone") + " " + (dir / "target") + ": no such file or directory");
}

// Whether another process can take the lock of path now (flock locks belong to the open file,
// so a second open in this process would tell as well; a child shows it across processes).
bool lockableByAnotherProcess(const std::string& path) {
    // The child answers through its exit status, 0 only if it got the lock. It leaves with _exit,
    // so that the copied test program does not run its exit handlers or flush its buffers a second
    // time. A lock it took ends with it, so asking does not keep the lock.
    const pid_t child = ::fork();
    if (child == 0) {
        auto lock = platform::takeLock(path);
        ::_exit(lock && *lock ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status has a meaning only for a child that exited by itself; one ended by a signal
    // counts as not having got the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HeldLock, IsHeldUntilReleasedAndByNoOneElse) {
    ScratchDir dir;
    const std::string path = dir / "lock";
    auto lock = platform::createHeldLock(path);
    // Both layers are checked: no error, and a lock really taken.
    ASSERT_TRUE(lock && *lock);
    EXPECT_TRUE((*lock)->held());
    EXPECT_FALSE(lockableByAnotherProcess(path));
    auto again = platform::takeLock(path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again) << "a second open of this process is refused too";
    // A new lock never takes an existing file.
    auto twice = platform::createHeldLock(path);
    ASSERT_TRUE(twice);
    EXPECT_FALSE(*twice);
    **lock = platform::HeldLock();
    // Assigning an empty lock let go of the old one, while the file stays for the child to open.
    EXPECT_TRUE(lockableByAnotherProcess(path));
}

TEST(HeldLock, AKilledHoldersLockIsFree) {
    ScratchDir dir;
    const std::string path = dir / "lock";
    // The pipe carries one byte from the child, so the parent knows the lock has been tried
    // without sleeping for a guessed time.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto lock = platform::createHeldLock(path);
        const char held = lock && *lock ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::pause();  // held until killed
        ::_exit(2);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(lockableByAnotherProcess(path));
    ::kill(child, SIGKILL);
    // kill only sends the signal. The child must be waited for, or takeLock could run while the
    // child still holds the lock.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The killed child had no chance to clean up, so the lock file is still there and only the
    // lock on it is gone.
    auto taken = platform::takeLock(path);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(*taken);
}

TEST(HeldLock, RemovingItLeavesNoFileAndNoLock) {
    ScratchDir dir;
    const std::string path = dir / "lock";
    auto lock = platform::createHeldLock(path);
    ASSERT_TRUE(lock && *lock);
    // The lock is given up by move together with its path, so the caller is not left holding a
    // lock on a removed file.
    ASSERT_TRUE(platform::removeHeldLock(std::move(**lock), path));
    EXPECT_FALSE(platform::pathExists(path));
    auto taken = platform::takeLock(path);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(*taken) << "no file, no lock";
    // Where the folder is gone, there is nothing to create a lock in.
    auto none = platform::createHeldLock(dir / "gone/lock");
    // A missing folder is answered like a taken name: no error, but no lock.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(StagingFolders, NewEmptyListRemove) {
    ScratchDir dir;
    const std::string folder = dir / "f";
    EXPECT_EQ(outcome(platform::makeNewDirectory(folder)), "true");
    // A name already in use gives false and not an error, whether a folder or, as below, a plain
    // file has it.
    EXPECT_EQ(outcome(platform::makeNewDirectory(folder)), "false");
    put(dir / "file", "x");
    EXPECT_EQ(outcome(platform::makeNewDirectory(dir / "file")), "false");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    ASSERT_TRUE(std::filesystem::create_directories(folder + "/sub/deeper"));
    put(folder + "/a", "a");
    put(folder + "/sub/deeper/b", "b");
    put(dir / "outside", "kept");
    // The link lies inside the tree and points to a file outside it, to show what removeTree does
    // with links.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (folder + "/sub/link").c_str()), 0);
    auto names = platform::directoryEntries(folder);
    ASSERT_TRUE(names);
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names->begin(), names->end());
    // Only direct children are listed, without "." and "..", and nothing from below sub.
    EXPECT_EQ(*names, (std::vector<std::string>{"a", "sub"}));

    // A folder with something in it gives false and stays as it is.
    EXPECT_EQ(outcome(platform::removeEmptyDirectory(folder)), "false");
    ASSERT_TRUE(platform::removeTree(folder));
    EXPECT_FALSE(platform::pathExists(folder));
    EXPECT_EQ(contentOf(dir / "outside"), "kept") << "a link is removed, never followed";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(outcome(platform::removeEmptyDirectory(folder)), "true");
    EXPECT_FALSE(platform::pathExists(folder));
    EXPECT_FALSE(platform::directoryEntries(folder));
}

TEST(ResolvedPath, FollowsLinksAndMakesAbsolute) {
    ScratchDir dir;
    // The scratch folder may itself be reached through a link, so the expected paths start from
    // its canonical form. The last check, for a path that does not resolve, starts from the
    // folder's path as given.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    ASSERT_TRUE(std::filesystem::create_directory(dir / "real"));
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    EXPECT_EQ(platform::resolvedPath(dir / "link"), real + "/real");
    EXPECT_EQ(platform::resolvedPath(dir / "real/./"), real + "/real");
    EXPECT_EQ(platform::resolvedPath(dir / "link/../real"), real + "/real");
    // A path that does not resolve is still made absolute.
    EXPECT_EQ(platform::resolvedPath(dir / "none/../x"), dir.path() + "/x");
}

}  // namespace
