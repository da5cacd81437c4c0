// One run at a time per output place: a second hold of a held place waits and then stops with a
// line naming the run that holds it, a place let go of is taken at once, a killed run's lock file
// is taken over, and the files a killed run left beside a file are removed, nothing else.
#include "cli/jobs/place_hold.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "testkit/scratch_dir.hpp"

namespace cli {
namespace {

using namespace std::chrono_literals;

class PlaceHoldTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_STATE_HOME", dir_.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }
    std::vector<std::string> places() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "brisval-cli/places"))
            names.push_back(e.path().filename().string());
        return names;
    }
    static util::Result<PlaceHold> take(const std::string& key, std::vector<std::string>& lines,
                                        std::chrono::milliseconds bound = 0ms) {
        return PlaceHold::take(key, "out", bound, [&](const std::string& line) { lines.push_back(line); });
    }
    testkit::ScratchDir dir_;
};

TEST_F(PlaceHoldTest, ASecondRunStopsWithALineNamingTheRunThatHoldsThePlace) {
    std::vector<std::string> lines;
    auto first = take("/srv/out", lines);
    ASSERT_TRUE(first) << first.error().message();
    auto second = take("/srv/out", lines, 300ms);
    ASSERT_FALSE(second);
    const std::string prefix = fmt::format("another run writes into \"out\" (process {}, started ", ::getpid());
    EXPECT_TRUE(second.error().message().starts_with(prefix)) << second.error().message();
    EXPECT_TRUE(second.error().message().ends_with("); try again once it has ended")) << second.error().message();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(fmt::format("Waiting for the other run that writes into out (process {}, started ",
                                                 ::getpid())))
        << lines[0];
    // Another place is free meanwhile.
    auto other = take("/srv/other", lines);
    EXPECT_TRUE(other) << other.error().message();
}

TEST_F(PlaceHoldTest, APlaceLetGoOfIsTakenAtOnceAndLeavesNothing) {
    std::vector<std::string> lines;
    {
        auto first = take("/srv/out", lines);
        ASSERT_TRUE(first) << first.error().message();
    }
    {
        auto second = take("/srv/out", lines);
        EXPECT_TRUE(second) << second.error().message();
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(places().empty());
}

TEST_F(PlaceHoldTest, TheLockFileOfAKilledRunIsTakenOver) {
    std::vector<std::string> lines;
    { auto first = take("/srv/out", lines); }
    // A killed run leaves its lock file and note, locked by nobody.
    ASSERT_TRUE(places().empty());
    {
        auto probe = take("/srv/out", lines);
        ASSERT_TRUE(probe);
        for (const auto& name : places()) std::filesystem::copy_file(dir_ / ("brisval-cli/places/" + name), dir_ / name);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        if (e.is_regular_file())
            std::filesystem::rename(e.path(), dir_ / ("brisval-cli/places/" + e.path().filename().string()));
    ASSERT_EQ(places().size(), 2u);
    auto again = take("/srv/out", lines);
    EXPECT_TRUE(again) << again.error().message();
    EXPECT_TRUE(lines.empty());
}

TEST(RemoveStaleWrites, RemovesOnlyTheProgramsOwnUnfinishedWritesOfThatFile) {
    testkit::ScratchDir dir;
    const std::vector<std::string> stale{".m.csv.0123abcd.tmp", ".m.csv.ffffffff.tmp"};
    const std::vector<std::string> kept{"m.csv",           ".m.csv.0123ABCD.tmp", ".m.csv.0123abc.tmp",
                                        ".n.csv.0123abcd.tmp", "m.csv.0123abcd.tmp",  ".m.csv.0123abcd.tmp.x",
                                        ".m.csv.0123abcg.tmp"};
    for (const auto& name : stale) std::ofstream(dir / name) << "partial";
    for (const auto& name : kept) std::ofstream(dir / name) << "kept";
    removeStaleWrites(dir / "m.csv");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>(kept.begin(), kept.end()));
}

// A folder is keyed alike before a run makes it and after, also below a link: the run that makes
// it and the one just after it hold one place.
TEST(FolderPlaceKey, IsTheSameBeforeAndAfterTheFolderIsMade) {
    testkit::ScratchDir dir;
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    for (const std::string& given : {dir / "link/new/out", dir / "link/new/out/", dir / "real/new/out"}) {
        SCOPED_TRACE(given);
        std::filesystem::remove_all(dir / "real/new");
        const std::string before = folderPlaceKey(given);
        std::filesystem::create_directories(given);
        EXPECT_EQ(before, folderPlaceKey(given));
        EXPECT_EQ(before, dir / "real/new/out");
    }
}

}  // namespace
}  // namespace cli
