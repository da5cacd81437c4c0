#include "util/file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testkit/scratch_dir.hpp"
#include "util/platform.hpp"

namespace {

// A short file stays in the stream's buffer until the end: its failed flush is a failed write.
TEST(WriteFile, FailureOfTheFinalFlushIsReported) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not available";
    for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{1 << 20}}) {
        auto st = util::writeFile("/dev/full", std::string(size, 'x'));
        if (size == 0) {
            EXPECT_TRUE(st.has_value());  // nothing to write, nothing lost
            continue;
        }
        ASSERT_FALSE(st.has_value()) << size;
        EXPECT_EQ(st.error().message(), "write /dev/full: no space left on device") << size;
    }
}

// A folder of its own per test, removed at the end.
class WriteFileIn : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return dir_ / name; }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.insert(e.path().filename().string());
        return out;
    }
    static std::string content(const std::string& path) { return util::readFile(path).value_or("<unreadable>"); }
    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    testkit::ScratchDir dir_;
};

TEST_F(WriteFileIn, AFailedWriteLeavesTheEarlierFileWhole) {
    const std::string path = at("upo.xml");
    ASSERT_TRUE(util::writeFile(path, "the earlier UPO"));
    // The child may write 16 bytes to any file; the new content is larger.
    const auto writeLimited = [&path] {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        const auto st = util::writeFile(path, std::string(100000, 'n'));
        std::exit(!st && st.error().message() == "write " + path + ": file too large" ? 3 : 4);
    };
    EXPECT_EXIT(writeLimited(), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(content(path), "the earlier UPO");
    EXPECT_EQ(names(), std::set<std::string>{"upo.xml"});  // nothing half written beside it
}

// Two files compared in blocks: equal only when every byte and the length are; a difference in
// the last byte of a later block, or one file a prefix of the other, counts.
TEST_F(WriteFileIn, SameContentsComparesEveryByteAndTheLength) {
    const std::size_t block = 64 * 1024;
    std::string big(3 * block + 17, 'a');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    std::string lastByte = big;
    lastByte.back() = 'Z';
    std::string atBlockEdge = big;
    atBlockEdge[2 * block - 1] = 'Z';
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"both empty", "", "", true},
        {"one empty", "", "x", false},
        {"equal, several blocks", big, big, true},
        {"equal, exactly one block", std::string(block, 'q'), std::string(block, 'q'), true},
        {"the last byte differs", big, lastByte, false},
        {"a block's last byte differs", big, atBlockEdge, false},
        {"a prefix", big.substr(0, 2 * block), big, false},
        {"a prefix, the other way", big, big.substr(0, block), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(util::writeFile(at("a"), c.a));
        ASSERT_TRUE(util::writeFile(at("b"), c.b));
        const auto same = util::sameContents(at("a"), at("b"));
        ASSERT_TRUE(same) << same.error().message();
        EXPECT_EQ(*same, c.same);
    }
    const auto missing = util::sameContents(at("a"), at("none"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "open " + at("none") + ": no such file or directory");
}

TEST_F(WriteFileIn, ReplacesWholeKeepingModesAndLinks) {
    const mode_t saved = ::umask(022);
    ASSERT_TRUE(util::writeFile(at("new.html"), "new"));
    EXPECT_EQ(modeOf(at("new.html")), 0644u);

    ASSERT_TRUE(util::writeFile(at("own.csv"), "old"));
    ASSERT_EQ(::chmod(at("own.csv").c_str(), 0600), 0);
    ASSERT_TRUE(util::writeFile(at("own.csv"), "replaced"));
    EXPECT_EQ(content(at("own.csv")), "replaced");
    EXPECT_EQ(modeOf(at("own.csv")), 0600u);

    ASSERT_TRUE(util::writeFile(at("real.pdf"), "old"));
    std::filesystem::create_symlink("real.pdf", at("link.pdf"));
    ASSERT_TRUE(util::writeFile(at("link.pdf"), "through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(at("link.pdf")));
    EXPECT_EQ(content(at("real.pdf")), "through the link");

    // A name at the limit of one file name still has room for its companion beside it.
    const std::string longName(255, 'x');
    EXPECT_TRUE(util::writeFile(at(longName), "long"));
    EXPECT_EQ(content(at(longName)), "long");
    ::umask(saved);
    EXPECT_EQ(names(), (std::set<std::string>{"new.html", "own.csv", "real.pdf", "link.pdf", longName}));
}

TEST_F(WriteFileIn, FailuresNameTheTarget) {
    ASSERT_TRUE(util::writeFile(at("a.txt"), "a"));
    const struct {
        std::string path, message;
    } cases[] = {
        {at("no/such/x.pdf"), "open " + at("no/such/x.pdf") + ": no such file or directory"},
        {at("a.txt/x.pdf"), "open " + at("a.txt/x.pdf") + ": not a directory"},
        {dir_.path(), "open " + dir_.path() + ": is a directory"},
    };
    for (const auto& c : cases) {
        const auto st = util::writeFile(c.path, "x");
        ASSERT_FALSE(st) << c.path;
        EXPECT_EQ(st.error().message(), c.message);
    }
    EXPECT_EQ(names(), std::set<std::string>{"a.txt"});
}

// A link whose folder is itself reached through a link: "../x/h.csv" counts from the folder
// linked to. Joining the texts would name L/x/h.csv, an unrelated file.
TEST_F(WriteFileIn, ARelativeLinkCountsFromTheFolderOnDisk) {
    namespace fs = std::filesystem;
    fs::create_directories(at("real/a/out"));
    fs::create_directories(at("real/a/x"));
    fs::create_directories(at("L/x"));
    fs::create_directory_symlink(at("real/a/out"), at("L/out"));
    fs::create_symlink("../x/h.csv", at("real/a/out/h.csv"));
    ASSERT_TRUE(util::writeFile(at("L/x/h.csv"), "unrelated"));
    ASSERT_TRUE(util::writeFile(at("real/a/x/h.csv"), "old"));

    ASSERT_TRUE(util::writeFile(at("L/out/h.csv"), "new"));
    EXPECT_EQ(content(at("real/a/x/h.csv")), "new");
    EXPECT_EQ(content(at("L/x/h.csv")), "unrelated");
    EXPECT_TRUE(fs::is_symlink(at("real/a/out/h.csv")));
}

// The writer's file is its own until commit(): a writer let go of without it, or one whose
// writes fail, leaves the earlier file and nothing beside it.
TEST_F(WriteFileIn, AWholeFileAppearsOnlyOnCommit) {
    const std::string path = at("out.csv");
    ASSERT_TRUE(util::writeFile(path, "earlier"));
    {
        auto out = util::WholeFileWriter::open(path, 0666);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(std::fputs("half a file", out->file()), 1);
        ASSERT_EQ(std::fflush(out->file()), 0);
        EXPECT_EQ(names().size(), 2u);  // the earlier file and the one in the making
    }
    EXPECT_EQ(content(path), "earlier");
    EXPECT_EQ(names(), std::set<std::string>{"out.csv"});

    auto out = util::WholeFileWriter::open(path, 0666);
    ASSERT_TRUE(out.has_value());
    ASSERT_GE(std::fputs("whole", out->file()), 0);
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(content(path), "whole");
    EXPECT_EQ(names(), std::set<std::string>{"out.csv"});
}

TEST_F(WriteFileIn, ANewFileGetsItsBitsLessTheUmask) {
    const mode_t saved = ::umask(027);
    auto out = util::WholeFileWriter::open(at("new.csv"), 0666);
    ::umask(saved);
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->commit());
    EXPECT_EQ(modeOf(at("new.csv")), 0640u);
}

TEST(OpenForWrite, ReadsBackOnlyWhenAskedTo) {
    const testkit::ScratchDir dir;
    const std::string path = dir / "rw";
    for (const bool readable : {false, true}) {
        auto opened = util::platform::openForWrite(path, 0600, readable);
        ASSERT_TRUE(opened.has_value());
        util::FilePtr f = std::move(*opened);
        ASSERT_EQ(std::fwrite("abc", 1, 3, f.get()), 3u);
        ASSERT_EQ(std::fseek(f.get(), 0, SEEK_SET), 0);
        char back[3] = {};
        EXPECT_EQ(std::fread(back, 1, 3, f.get()), readable ? 3u : 0u) << readable;
    }
}

TEST(WriteFileFrom, CopiesTheRestOfAnOpenFileWhole) {
    const testkit::ScratchDir dir;
    const std::string from = dir / "from.bin", to = dir / "to.bin";
    std::string bytes;
    for (int i = 0; bytes.size() < 700'000; ++i) bytes += std::to_string(i);
    ASSERT_TRUE(util::writeFile(from, bytes));
    auto opened = util::platform::openForRead(from);
    ASSERT_TRUE(opened);
    ASSERT_EQ(std::fseek(opened->get(), 10, SEEK_SET), 0);  // from where it stands
    ASSERT_TRUE(util::writeFileFrom(to, opened->get()));
    EXPECT_EQ(util::readFile(to).value_or(""), bytes.substr(10));
}

}  // namespace
