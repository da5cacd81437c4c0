// The journal's own files: private to the user, in a folder that is private too, and no
// journal at all when BRISVAL_JOURNAL says "off" in whatever spelling a script or cmd gives it.
// --history opens the journal and sends nothing, so no service is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"

namespace {

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

testkit::ProcessResult history(const std::string& cwd, std::vector<std::string> env) {
    return testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--history"}, cwd, env);
}

// The user's own journal (XDG_STATE_HOME) is made 0600 in a folder of 0700, whatever the umask
// lets through; a folder of an earlier version with wider bits is narrowed.
TEST(JournalFiles, TheUsersJournalAndItsFolderArePrivate) {
    if (testkit::underLauncher()) GTEST_SKIP() << "Windows keeps the folder private by its place under the profile";
    for (const bool existedBefore : {false, true}) {
        const testkit::ScratchDir state;
        const std::string folder = state / "brisval-cli";
        if (existedBefore) {
            std::filesystem::create_directory(folder);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        }
        const auto run = history(state.path(), {"BRISVAL_JOURNAL=", "XDG_STATE_HOME=" + state.path()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(modeOf(folder), 0700u) << existedBefore;
        EXPECT_EQ(modeOf(folder + "/journal.sqlite3"), 0600u) << existedBefore;
    }
}

// A journal named by BRISVAL_JOURNAL is private too, its side files with it.
TEST(JournalFiles, ANamedJournalIsPrivate) {
    if (testkit::underLauncher()) GTEST_SKIP() << "no POSIX permission bits on Windows";
    const testkit::ScratchDir dir;
    const std::string journal = dir / "office.sqlite3";
    const auto run = history(dir.path(), {"BRISVAL_JOURNAL=" + journal});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& name : namesIn(dir.path())) EXPECT_EQ(modeOf(dir / name), 0600u) << name;
    EXPECT_TRUE(namesIn(dir.path()).contains("office.sqlite3"));
}

TEST(JournalFiles, OffInAnySpellingMeansNoJournal) {
    for (const std::string value : {"off", "OFF", "Off ", " off", "oFf\t"}) {
        const testkit::ScratchDir dir;
        const auto run = history(dir.path(), {"BRISVAL_JOURNAL=" + value, "XDG_STATE_HOME=" + dir.path()});
        EXPECT_EQ(run.status, 2) << "'" << value << "'";
        EXPECT_EQ(run.err, "ERR: the journal is off (BRISVAL_JOURNAL=off), so there is no history\n")
            << "'" << value << "'";
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{}) << "'" << value << "'";
    }
}

}  // namespace
