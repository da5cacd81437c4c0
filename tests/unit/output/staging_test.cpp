// The staging folder of a download: made fresh and private to its run, gone when the run
// ends, and removed by the next run in the folder when its run was killed, never while its
// run lives.
#include "output/staging.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "temp_dir.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"

namespace {

using output::removeAbandonedStaging;
using output::StagingFolder;
using output_test::TempDir;

// The names in dir.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

void put(const std::string& path, const std::string& bytes) {
    if (auto st = util::writeFile(path, bytes, 0644); !st) ADD_FAILURE() << st.error().message();
}

TEST(StagingFolder, IsAHiddenFolderOfItsOwnGoneWhenTheRunEnds) {
    TempDir tmp;
    std::string files;
    {
        auto staging = StagingFolder::make(tmp.path());
        ASSERT_TRUE(staging) << staging.error().message();
        files = staging->files();
        const std::string root = staging->root();
        EXPECT_EQ(std::filesystem::path(root).parent_path().string(), tmp.path());
        const std::string name = std::filesystem::path(root).filename().string();
        EXPECT_TRUE(name.starts_with(".brisval-staging-")) << name;
        EXPECT_EQ(name.size(), std::string(".brisval-staging-").size() + 8);
        EXPECT_EQ(files, root + "/files");
        EXPECT_EQ(namesIn(root), (std::set<std::string>{"files", "lock", "mark"}));
        EXPECT_EQ(util::readFile(root + "/mark").value_or(""), output::kStagingMark);
        EXPECT_EQ(output_test::permissionsOf(root) & 077, 0u) << "no one else's";
        // Whatever the run leaves in it goes with it.
        ASSERT_TRUE(std::filesystem::create_directories(files + "/sub"));
        put(files + "/sub/x.xml", "x");
        put(root + "/rendering.pdf", "r");
    }
    EXPECT_TRUE(namesIn(tmp.path()).empty());
}

TEST(StagingFolder, TwoRunsInOneFolderEachHaveTheirOwnAndLeaveTheOtherAlone) {
    TempDir tmp;
    auto first = StagingFolder::make(tmp.path());
    ASSERT_TRUE(first);
    put(first->files() + "/a.xml", "first");
    std::optional<std::string> secondRoot;
    {
        auto second = StagingFolder::make(tmp.path());  // removes abandoned folders first
        ASSERT_TRUE(second);
        EXPECT_NE(second->root(), first->root());
        secondRoot = second->root();
        EXPECT_EQ(util::readFile(first->files() + "/a.xml").value_or(""), "first");
    }
    EXPECT_FALSE(std::filesystem::exists(*secondRoot));
    EXPECT_EQ(util::readFile(first->files() + "/a.xml").value_or(""), "first");
}

// A child process makes a staging folder, puts a file in it and is killed (or dies) without
// cleaning up; returns the folder's path.
std::string killedRunsFolder(const std::string& outDir) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        auto staging = StagingFolder::make(outDir);
        std::string root = staging ? staging->root() : std::string();
        if (staging) put(staging->files() + "/x.xml", "extracted");
        (void)!::write(pipeFds[1], root.data(), root.size());
        ::close(pipeFds[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string root;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        root.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return root;
}

TEST(StagingFolder, AKilledRunsFolderIsRemovedByTheNextRun) {
    TempDir tmp;
    const std::string killed = killedRunsFolder(tmp.path());
    ASSERT_FALSE(killed.empty());
    ASSERT_TRUE(std::filesystem::exists(killed + "/files/x.xml"));
    auto next = StagingFolder::make(tmp.path());
    ASSERT_TRUE(next);
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_EQ(namesIn(tmp.path()), (std::set<std::string>{std::filesystem::path(next->root()).filename().string()}));
}

TEST(StagingFolder, OnlyFoldersOfOursThatNoLiveRunHoldsAreRemoved) {
    TempDir tmp;
    const std::string out = tmp.path();
    struct Case {
        std::string name;
        bool removed;
    };
    // A folder of a live run: its lock is held by this process (another open of it is refused).
    auto live = StagingFolder::make(out);
    ASSERT_TRUE(live);
    put(live->files() + "/x.xml", "live");
    const std::string liveName = std::filesystem::path(live->root()).filename().string();
    ASSERT_TRUE(std::filesystem::create_directories(out + "/.brisval-staging-00000001/files"));
    put(out + "/.brisval-staging-00000001/mark", std::string(output::kStagingMark));
    put(out + "/.brisval-staging-00000001/lock", "");  // a lock file that nobody holds
    put(out + "/.brisval-staging-00000001/files/x.xml", "left");
    // The user's folders of that name: without the mark, or with another text in a file of its
    // name, they are not ours, whatever they hold.
    for (const std::string name : {".brisval-staging-00000007", ".brisval-staging-00000008"}) {
        ASSERT_TRUE(std::filesystem::create_directories(out + "/" + name + "/files"));
        put(out + "/" + name + "/lock", "the user's lock");
        put(out + "/" + name + "/files/x.xml", "the user's");
    }
    put(out + "/.brisval-staging-00000008/mark", "the user's mark");
    ASSERT_TRUE(std::filesystem::create_directory(out + "/.brisval-staging-00000009"));  // killed before its lock
    put(out + "/.brisval-staging-00000009/mark", std::string(output::kStagingMark));
    ASSERT_TRUE(std::filesystem::create_directory(out + "/.brisval-staging-00000002"));  // killed before its lock
    ASSERT_TRUE(std::filesystem::create_directory(out + "/.brisval-staging-00000003"));  // no lock, not empty
    put(out + "/.brisval-staging-00000003/mine.txt", "mine");
    put(out + "/.brisval-staging-00000004", "a file");
    ASSERT_TRUE(std::filesystem::create_directories(out + "/brisval-staging-00000005/files"));  // not hidden: not ours
    put(out + "/brisval-staging-00000005/lock", "");
    // A link named like ours, to a folder that looks abandoned: nothing behind it is touched.
    TempDir elsewhere;
    ASSERT_TRUE(std::filesystem::create_directory(elsewhere / "files"));
    put(elsewhere / "lock", "");
    put(elsewhere / "files/precious", "kept");
    std::filesystem::create_directory_symlink(elsewhere.path(), out + "/.brisval-staging-00000006");
    const Case cases[] = {{liveName, false},
                          {".brisval-staging-00000006", false},
                          {".brisval-staging-00000001", true},
                          {".brisval-staging-00000002", true},
                          {".brisval-staging-00000003", false},
                          {".brisval-staging-00000004", false},
                          {"brisval-staging-00000005", false},
                          {".brisval-staging-00000007", false},
                          {".brisval-staging-00000008", false},
                          {".brisval-staging-00000009", true}};
    removeAbandonedStaging(out);
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(out + "/" + c.name), !c.removed) << c.name;
    EXPECT_EQ(util::readFile(live->files() + "/x.xml").value_or(""), "live");
    EXPECT_EQ(util::readFile(out + "/.brisval-staging-00000003/mine.txt").value_or(""), "mine");
    EXPECT_EQ(util::readFile(elsewhere / "files/precious").value_or(""), "kept");
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "lock"));
    for (const std::string name : {".brisval-staging-00000007", ".brisval-staging-00000008"}) {
        EXPECT_EQ(util::readFile(out + "/" + name + "/lock").value_or(""), "the user's lock") << name;
        EXPECT_EQ(util::readFile(out + "/" + name + "/files/x.xml").value_or(""), "the user's") << name;
    }
}

TEST(StagingFolder, ErrorsNameThePlaceInTheOutputFolder) {
    TempDir tmp;
    // The output folder as the user wrote it, with or without a separator at its end.
    for (const std::string& out : {tmp.path(), tmp.path() + "/"}) {
        SCOPED_TRACE(out);
        auto staging = StagingFolder::make(out);
        ASSERT_TRUE(staging);
        const std::string staged = util::joinPath(staging->files(), "a.xml");
        const util::Error error = util::Error::wrap("failed to create output file \"" + staged + "\"",
                                                    util::Error("open " + staged + ": permission denied"));
        const util::Error shown = staging->shown(error);
        const std::string path = util::joinPath(out, "a.xml");
        EXPECT_EQ(shown.message(),
                  "failed to create output file \"" + path + "\": open " + path + ": permission denied");
        ASSERT_NE(shown.cause(), nullptr);
        EXPECT_EQ(shown.cause()->message(), "open " + path + ": permission denied");
        EXPECT_EQ(shown.unshownCause(), nullptr);
        // The folder itself (in its clean form), and text that names no staged file.
        EXPECT_EQ(staging->shown(util::Error("list " + staging->files() + ": gone")).message(),
                  "list " + tmp.path() + ": gone");
        EXPECT_EQ(staging->shown(util::Error("no invoices found")).message(), "no invoices found");
    }
}

}  // namespace
