/*
 * Runs output::unzip on archives built in memory by ZipBuilder and checks both the exact error
 * text and what is left on disk. The output folder lies one level inside a temporary folder, so an
 * entry that climbs out with ".." would land where the test can look for it. Damaged archives are
 * made by patching the finished bytes at offsets of the zip header layout. Extraction goes entry
 * by entry and stops at the first failure, so files written before it stay. Loops that reuse the
 * output folder therefore see the files of earlier rounds, unless they remake it first.
 */
#include "output/unzip.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/quote.hpp"

#include "temp_dir.hpp"
#include "zip_builder.hpp"

namespace {

using output::unzip;
using output_test::currentUmask;
using output_test::permissionsOf;
using output_test::readAll;
using output_test::TempDir;
using output_test::ZipBuilder;

// lstat does not follow links, so a link counts as existing even when its target is missing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A link to a folder is not a folder here, because lstat reports the link itself.
bool isDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Unzip : public testing::Test {
protected:
    // Must stay above out: members are initialized in the order of declaration, and out is built
    // from tmp.
    TempDir tmp;
    std::string out = tmp / "out";
    void SetUp() override { ASSERT_EQ(::mkdir(out.c_str(), 0755), 0); }
};

TEST_F(Unzip, ExtractsFilesInOrderAndStopsAtTraversal) {
    // The bad name stands in the middle, to show both sides of the failure: a.xml is already
    // written and stays, c.xml is never reached.
    const std::string archive = ZipBuilder().file("a.xml", "A").file("../b.xml", "B").file("c.xml", "C").bytes();
    auto st = unzip(archive, out);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "illegal file path in zip: \"../b.xml\"");
    EXPECT_EQ(readAll(out + "/a.xml"), "A");
    // This is where out + "/../b.xml" would have landed.
    EXPECT_FALSE(exists(tmp / "b.xml"));
    EXPECT_FALSE(exists(out + "/c.xml"));
}

TEST_F(Unzip, ContainmentOfHostileNames) {
    struct Case {
        std::string name;
        std::string error;  // empty: extracted as the given relative path
        std::string lands;
    };
    // A name is judged after its "." and ".." parts are resolved. In "a/../x.xml" the ".." only
    // cancels "a", which leaves x.xml; in "a/../../x.xml" the second ".." climbs above the output
    // folder and is refused. Leading slashes are dropped, so "/abs.xml" lands below out. The error
    // quotes the name as the archive spells it, with a tab shown as \t.
    const Case cases[] = {
        {"a/../../x.xml", "illegal file path in zip: \"a/../../x.xml\"", ""},
        {"../out-sibling/x.xml", "illegal file path in zip: \"../out-sibling/x.xml\"", ""},
        {"..", "illegal file path in zip: \"..\"", ""},
        {"a/../x.xml", "", "x.xml"},
        {"/abs.xml", "", "abs.xml"},
        {"//etc/passwd", "", "etc/passwd"},
        {"./d/./e.xml", "", "d/e.xml"},
        {"tab\tname/../../q", "illegal file path in zip: \"tab\\tname/../../q\"", ""},
    };
    for (const Case& c : cases) {
        auto st = unzip(ZipBuilder().file(c.name, "data").bytes(), out);
        if (c.error.empty()) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a success.
            ASSERT_TRUE(st.has_value()) << c.name << ": " << st.error().message();
            EXPECT_EQ(readAll(out + "/" + c.lands), "data") << c.name;
        } else {
            ASSERT_FALSE(st.has_value()) << c.name;
            EXPECT_EQ(st.error().message(), c.error);
        }
    }
    // No refused case may have left a trace beside the output folder. The path of "out-sibling"
    // begins with the same text as that of "out", so a containment check that compared bare text
    // prefixes would let it through.
    EXPECT_FALSE(exists(tmp / "x.xml"));
    EXPECT_FALSE(exists(tmp / "out-sibling"));
}

TEST_F(Unzip, TwoEntriesForOneFileStopAtTheSecond) {
    struct Case {
        std::string first, second;
        std::string file;  // below out
    };
    // The two names of a pair differ as text but resolve to one path: "sub/x/../a.xml" loses "x"
    // to the ".." and becomes "sub/a.xml".
    const Case cases[] = {
        {"a.xml", "./a.xml", "a.xml"},
        {"sub/a.xml", "sub/x/../a.xml", "sub/a.xml"},
        {"b.xml", "/b.xml", "b.xml"},
        {"c.xml", "d/../c.xml", "c.xml"},
    };
    for (const Case& c : cases) {
        // z.xml keeps the pair apart, so comparing an entry with just the one before it would not
        // find the clash. after.xml shows that extraction stops there.
        const std::string archive = ZipBuilder()
                                        .file(c.first, "first")
                                        .file("z.xml", "z")
                                        .file(c.second, "second")
                                        .file("after.xml", "x")
                                        .bytes();
        auto st = unzip(archive, out);
        ASSERT_FALSE(st.has_value()) << c.second;
        // Both names appear as spelled in the archive, followed by the resolved path they share.
        EXPECT_EQ(st.error().message(), "zip entries \"" + c.first + "\" and \"" + c.second + "\" are one file \"" +
                                            out + "/" + c.file + "\"");
        // The clash is found before the file is opened again, so the first content survives.
        EXPECT_EQ(readAll(out + "/" + c.file), "first") << c.second;
        EXPECT_FALSE(exists(out + "/after.xml")) << c.second;
    }
    // Letter case tells files apart here, and a folder entry is no file.
    ASSERT_TRUE(
        unzip(ZipBuilder().file("FA.xml", "1").file("fa.xml", "2").dir("d/").file("d/x", "x").dir("./d/").bytes(), out)
            .has_value());
    EXPECT_EQ(readAll(out + "/FA.xml"), "1");
    EXPECT_EQ(readAll(out + "/fa.xml"), "2");
    // Each run starts afresh: a second run replaces what the first wrote.
    ASSERT_TRUE(unzip(ZipBuilder().file("FA.xml", "3").bytes(), out).has_value());
    EXPECT_EQ(readAll(out + "/FA.xml"), "3");
}

TEST_F(Unzip, FoldersWithAndWithoutEntries) {
    const std::string archive = ZipBuilder().file("sub/deeper/x.xml", "X").dir("empty/").bytes();
    ASSERT_TRUE(unzip(archive, out).has_value());
    EXPECT_EQ(readAll(out + "/sub/deeper/x.xml"), "X");
    // "sub" has no entry of its own; it is made as a parent of x.xml and gets 0755 less the umask.
    EXPECT_EQ(permissionsOf(out + "/sub"), 0755u & ~currentUmask());
    EXPECT_TRUE(isDir(out + "/empty"));
    EXPECT_TRUE(std::filesystem::is_empty(out + "/empty"));
    // A second run reuses the folders and overwrites the file.
    ASSERT_TRUE(unzip(ZipBuilder().dir("sub/").file("sub/deeper/x.xml", "Y").bytes(), out).has_value());
    EXPECT_EQ(readAll(out + "/sub/deeper/x.xml"), "Y");
}

TEST_F(Unzip, RelativeOutputDirectoryResolvesAgainstWorkingDirectory) {
    const std::string relative = std::filesystem::relative(out, std::filesystem::current_path()).string();
    ASSERT_FALSE(relative.starts_with("/"));
    ASSERT_TRUE(unzip(ZipBuilder().file("r.xml", "R").bytes(), relative + "/./").has_value());
    // Reading back through out, not through the relative spelling, proves that both name the same
    // folder.
    EXPECT_EQ(readAll(out + "/r.xml"), "R");
}

TEST_F(Unzip, NameResolvingToTheDirectoryPassesContainment) {
    // "../out" leads back into the output directory itself: not outside, but no file either.
    auto st = unzip(ZipBuilder().file("../out", "x").bytes(), out);
    // The failure comes from opening the file, not from the check of the name, so the message is
    // not "illegal file path in zip".
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "failed to create output file \"" + out + "\": open " + out + ": is a directory");
}

TEST_F(Unzip, NamesThatResolveToTheDirectory) {
    // As a directory entry it changes nothing.
    ASSERT_TRUE(unzip(ZipBuilder().dir("a/../").bytes(), out).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(out));
    // These names resolve to the output folder itself, as "a/.." does when its two parts cancel.
    // As file entries they fail on open, and the message shows the resolved path instead of the
    // entry's name.
    for (const std::string_view name : {"", "a/..", "."}) {
        auto st = unzip(ZipBuilder().file(std::string(name), "x").bytes(), out);
        ASSERT_FALSE(st.has_value()) << name;
        EXPECT_EQ(st.error().message(),
                  "failed to create output file \"" + out + "\": open " + out + ": is a directory");
    }
}

TEST_F(Unzip, NotAZipArchive) {
    // The second sample begins with the signature of a local file header. That is not enough: an
    // archive is recognized by the record at its end.
    for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 not really"), std::string(1000, 'x')}) {
        auto st = unzip(bytes, out);
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(st.error().message(), "invalid zip archive: zip: Not a zip archive");
        // The outer message is a prefix plus the message of its cause, and the cause stays
        // reachable on its own.
        ASSERT_NE(st.error().cause(), nullptr);
        EXPECT_EQ(st.error().cause()->message(), "zip: Not a zip archive");
    }
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(Unzip, TruncatedArchiveIsRefusedBeforeWriting) {
    const std::string archive = ZipBuilder().file("a.xml", std::string(5000, 'a')).file("b.xml", "b").bytes();
    // The zip directory stands at the end of the archive, so any cut loses part of it, even a cut
    // of one byte. With 30 bytes, just the fixed part of the first local header is left.
    for (const std::size_t cut : {archive.size() - 1, archive.size() / 2, std::size_t{30}}) {
        auto st = unzip(std::string_view(archive).substr(0, cut), out);
        ASSERT_FALSE(st.has_value());
        // Only the beginning is compared, as the library's reason may differ from cut to cut.
        EXPECT_TRUE(st.error().message().starts_with("invalid zip archive: zip: ")) << st.error().message();
    }
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(Unzip, EmptyArchiveWritesNothing) {
    // The end-of-central-directory record alone.
    const std::string empty("PK\x05\x06" + std::string(18, '\0'));
    // The 4-byte signature and 18 zero bytes make up the 22 bytes of that record, with entry
    // count, directory size and comment length all zero. It is a valid archive, so this is a
    // success and not "Not a zip archive".
    ASSERT_TRUE(unzip(empty, out).has_value());
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(Unzip, CrcMismatchFailsAtTheCopy) {
    ZipBuilder::Entry e;
    e.name = "x.xml";
    e.data = "<Faktura>0123456789</Faktura>";
    // Stored without compression, the digits stand in the archive as they are and can be found and
    // changed.
    e.stored = true;
    std::string archive = ZipBuilder().add(e).bytes();
    const auto at = archive.find("0123456789");
    ASSERT_NE(at, std::string::npos);
    // Replacing "0" by "9" keeps every length right, so that the checksum alone gives the change
    // away.
    archive[at] = '9';
    auto st = unzip(archive, out);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "failed to write output file \"" + out + "/x.xml\": zip: CRC error");
    // The checksum can be judged only after the last byte, when the content has already been
    // written. The file therefore stays, with the altered digit in it.
    EXPECT_EQ(readAll(out + "/x.xml"), "<Faktura>9123456789</Faktura>");
}

TEST_F(Unzip, CorruptDeflateDataFailsAtTheCopy) {
    std::string data;
    // Gives "0,7919,5831,3743,": numbers varied enough that the compressed stream stays well over
    // 2100 bytes. In a shorter stream the damage below would hit the headers after it.
    for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919 % 10007) + ",";
    std::string archive = ZipBuilder().file("big.xml", data).bytes();
    // Damage the middle of the compressed stream (it starts after the 30-byte header and the name).
    for (std::size_t i = 30 + 7 + 2000; i < 30 + 7 + 2100; ++i) archive[i] = static_cast<char>(archive[i] ^ 0x5A);
    // "big.xml" has 7 bytes, so the stream begins at offset 37 and the bytes from 2037 to 2136 are
    // changed. XOR with a nonzero value alters each of them.
    auto st = unzip(archive, out);
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(st.error().message().starts_with("failed to write output file \"" + out + "/big.xml\": zip: "))
        << st.error().message();
}

TEST_F(Unzip, LargeEntryIsStreamedWhole) {
    std::string data;
    // Each line differs from the others, so a block lost, repeated or swapped would show. The text
    // has 588,890 bytes, about nine times 64 KiB.
    for (int i = 0; i < 100000; ++i) data += std::to_string(i) + "\n";
    ASSERT_GT(data.size(), 3u * 64 * 1024);
    ASSERT_TRUE(unzip(ZipBuilder().file("big.xml", data).bytes(), out).has_value());
    EXPECT_EQ(readAll(out + "/big.xml"), data);
}

TEST_F(Unzip, PermissionBitsWithoutSpecialBits) {
    // The process umask is taken off each expected mode, so the test holds under any umask; with
    // 022, 0777 becomes 0755.
    const unsigned mask = currentUmask();
    ZipBuilder b;
    // Octal Unix modes with the file type in front: 0104755 is a regular file with setuid and
    // 0755, and setuid must be dropped. 0100000 has no permission bits at all and falls back to
    // 0644.
    b.file("setuid", "s", 0104755).file("private", "p", 0100600).file("nomode", "n", 0100000);
    // 041777 is a folder with the sticky bit and 0777; only 0777 may remain.
    b.dir("sticky/", 041777);
    b.add({"dos.xml", "d", false, false, ZIP_OPSYS_DOS, 0, 0x20});
    // DOS entries carry attributes instead of a Unix mode. 0x10 marks a folder, so "dosdir"
    // becomes one although its name has no trailing slash.
    b.add({"dosdir", "", false, false, ZIP_OPSYS_DOS, 0, 0x10});
    // 0120777 is the mode of a symbolic link, whose data is the path it points to.
    b.add({"link", "/etc/passwd", false, false, ZIP_OPSYS_UNIX, 0120777, 0});
    ASSERT_TRUE(unzip(b.bytes(), out).has_value());
    EXPECT_EQ(permissionsOf(out + "/setuid"), 0755u & ~mask);
    EXPECT_EQ(permissionsOf(out + "/private"), 0600u & ~mask);
    EXPECT_EQ(permissionsOf(out + "/nomode"), 0644u & ~mask);
    EXPECT_EQ(permissionsOf(out + "/sticky"), 0777u & ~mask);
    EXPECT_EQ(permissionsOf(out + "/dos.xml"), 0644u & ~mask);
    EXPECT_TRUE(isDir(out + "/dosdir"));
    EXPECT_EQ(permissionsOf(out + "/dosdir"), 0755u & ~mask);
    // A link entry becomes a plain file holding the link text.
    struct stat st {};
    ASSERT_EQ(::lstat((out + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The 0777 of the link entry is not applied; the file gets the default for plain files.
    EXPECT_EQ(permissionsOf(out + "/link"), 0644u & ~mask);
    EXPECT_EQ(readAll(out + "/link"), "/etc/passwd");
}

TEST_F(Unzip, LinkEntryCannotRedirectLaterEntries) {
    ZipBuilder b;
    // Were this made as a real link to tmp, the next entry would be written through it to
    // tmp/x.xml.
    b.add({"escape", tmp.path(), false, false, ZIP_OPSYS_UNIX, 0120777, 0});
    b.file("escape/x.xml", "X");
    auto st = unzip(b.bytes(), out);
    ASSERT_FALSE(st.has_value());
    // "escape" is now a plain file, so it cannot serve as the parent folder of x.xml.
    EXPECT_EQ(st.error().message(), "failed to create parent directory for \"" + out + "/escape/x.xml\": mkdir " + out +
                                        "/escape: not a directory");
    EXPECT_FALSE(exists(tmp / "x.xml"));
}

TEST_F(Unzip, DeepNestingFailsCleanly) {
    std::string deep;
    // Each part has 200 characters, below the usual limit of 255 for one name, but 30 of them with
    // their slashes make 6030, above the 4096 that Linux allows for a path. The total length is
    // what fails.
    for (int i = 0; i < 30; ++i) deep += std::string(200, 'd') + "/";
    auto st = unzip(ZipBuilder().file(deep + "x.xml", "x").bytes(), out);
    ASSERT_FALSE(st.has_value());
    // The message holds the whole path, so just its first 200 characters are printed on failure.
    EXPECT_TRUE(st.error().message().starts_with("failed to create parent directory for \"" + out + "/ddd"))
        << st.error().message().substr(0, 200);
    EXPECT_TRUE(st.error().message().ends_with(": file name too long")) << st.error().message().substr(0, 200);
}

TEST_F(Unzip, DirectoryEntryOverAFileFails) {
    ASSERT_TRUE(util::writeFile(out + "/taken", "t").has_value());
    // An existing folder is reused, but an existing file under the folder's name is neither
    // removed nor accepted.
    auto st = unzip(ZipBuilder().dir("taken/").bytes(), out);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(),
              "failed to create directory \"" + out + "/taken\": mkdir " + out + "/taken: not a directory");
}

TEST_F(Unzip, OutputFileThatCannotBeCreated) {
    ASSERT_EQ(::mkdir((out + "/ro").c_str(), 0555), 0);
    // Root may write despite mode 0555, and then the expected failure would not occur.
    if (::access((out + "/ro").c_str(), W_OK) == 0) GTEST_SKIP() << "running with privileges that ignore permissions";
    auto st = unzip(ZipBuilder().file("ro/x.xml", "x").bytes(), out);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(),
              "failed to create output file \"" + out + "/ro/x.xml\": open " + out + "/ro/x.xml: permission denied");
}

// A full disk: small entries fail only when the last buffer is flushed, large ones earlier.
TEST_F(Unzip, WriteFailureOfAFullDeviceIsReported) {
    if (!exists("/dev/full")) GTEST_SKIP() << "/dev/full not available";
    // Opening /dev/full succeeds and writing to it fails with "no space left". The link puts the
    // device under the entry's output path, and the error names that path, not the device.
    ASSERT_EQ(::symlink("/dev/full", (out + "/full.xml").c_str()), 0);
    for (const std::size_t size : {std::size_t{1}, std::size_t{100 * 1024}}) {
        auto st = unzip(ZipBuilder().file("full.xml", std::string(size, 'x')).bytes(), out);
        ASSERT_FALSE(st.has_value()) << size;
        EXPECT_EQ(st.error().message(), "failed to write output file \"" + out + "/full.xml\": write " + out +
                                            "/full.xml: no space left on device")
            << size;
    }
}

TEST_F(Unzip, UnsupportedCompressionFailsToOpenEntry) {
    std::string archive = ZipBuilder().file("x.xml", "hello hello hello hello").bytes();
    // Patch the method (8 = deflate) to 6 (implode) in both the local and the central header.
    const auto local = archive.find("PK\x03\x04");
    const auto central = archive.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // The method field lies 8 bytes into the local header and 10 into the central one, which has
    // an extra version field. Both are patched so that the two headers still agree.
    archive[local + 8] = 6;
    archive[central + 10] = 6;
    auto st = unzip(archive, out);
    ASSERT_FALSE(st.has_value());
    // The entry cannot be opened for reading, so this is not the "failed to write output file"
    // error of a broken copy.
    EXPECT_TRUE(st.error().message().starts_with("failed to open zip entry \"x.xml\": zip: ")) << st.error().message();
}

// Every way an entry's copy can fail after its file was made: the error carries that file, so
// that a caller can keep it from standing under its name; an entry that failed before leaves no
// file and carries none.
TEST_F(Unzip, AFailedCopyNamesItsUnfinishedFile) {
    std::string data;
    for (int i = 0; i < 20000; ++i) data += std::to_string(i * 7919 % 10007) + ",";
    const std::string deflated = ZipBuilder().file("a.xml", "A").file("x.xml", data).bytes();
    // The search starts at 1 to pass over the header of a.xml at offset 0.
    const auto local = deflated.find("PK\x03\x04", 1);                                  // x.xml's local header
    const auto central = deflated.find("PK\x01\x02", deflated.find("PK\x01\x02") + 1);  // x.xml's record
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // Adds delta to one byte in each of the two headers of x.xml, the lowest byte of a
    // little-endian field. The headers go on agreeing with each other, but no longer with the
    // data.
    const auto patched = [&](std::size_t localAt, std::size_t centralAt, int delta) {
        std::string archive = deflated;
        for (const std::size_t at : {local + localAt, central + centralAt})
            archive[at] = static_cast<char>(archive[at] + delta);
        return archive;
    };
    struct Case {
        const char* what;
        std::string archive;
    };
    std::string damaged = deflated;
    // The stream of x.xml starts after its 30-byte header and 5-byte name; the damage begins 2000
    // bytes into it.
    for (std::size_t i = local + 30 + 5 + 2000; i < local + 30 + 5 + 2100; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    // CRC-32 lies at offset 14 of the local and 16 of the central header, the uncompressed size at
    // 22 and 24.
    const std::vector<Case> cases = {
        {"a wrong CRC-32 of bytes that inflate", patched(14, 16, 1)},
        {"damaged deflated data", damaged},
        {"a declared size one short", patched(22, 24, -1)},
        {"a declared size one over", patched(22, 24, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so that a.xml below is known to come from this run.
        std::filesystem::remove_all(out);
        ASSERT_TRUE(std::filesystem::create_directory(out));
        auto st = unzip(c.archive, out);
        ASSERT_FALSE(st.has_value());
        EXPECT_TRUE(st.error().message().starts_with("failed to write output file \"" + out + "/x.xml\": zip: "))
            << st.error().message();
        // as() gives null when the error carries no such detail, so the pointer is checked before
        // use.
        const auto* unfinished = st.error().as<output::UnfinishedFile>();
        ASSERT_NE(unfinished, nullptr);
        EXPECT_EQ(unfinished->target, out + "/x.xml");
        // The entry before the failing one is complete and is not the one reported.
        EXPECT_EQ(readAll(out + "/a.xml"), "A");
    }
    // The traversal fails before any file is made.
    auto refused = unzip(ZipBuilder().file("../b.xml", "B").bytes(), out);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().as<output::UnfinishedFile>(), nullptr);
}

// The disk that fills in the middle of an entry.
TEST_F(Unzip, AFullDeviceNamesTheUnfinishedFile) {
    if (!exists("/dev/full")) GTEST_SKIP() << "/dev/full not available";
    ASSERT_EQ(::symlink("/dev/full", (out + "/full.xml").c_str()), 0);
    auto st = unzip(ZipBuilder().file("full.xml", std::string(100 * 1024, 'x')).bytes(), out);
    ASSERT_FALSE(st.has_value());
    const auto* unfinished = st.error().as<output::UnfinishedFile>();
    ASSERT_NE(unfinished, nullptr);
    // The target is the path below out, not the device that the link leads to.
    EXPECT_EQ(unfinished->target, out + "/full.xml");
}

// The names of the program's staging folders are its own: an archive cannot bring one.
TEST_F(Unzip, TheStagingNameSpaceIsRefused) {
    // The prefix is looked for in the first part of the resolved name and without regard to letter
    // case, so neither "./", nor "sub/../", nor capitals get past it.
    for (const std::string name : {".brisval-staging-0badf00d/lock", ".brisval-staging-x", "./.brisval-staging-1/a",
                                   "sub/../.brisval-staging-2/", ".Brisval-Staging-3/lock"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(out);
        ASSERT_TRUE(std::filesystem::create_directory(out));
        ZipBuilder b;
        // A trailing slash marks a folder entry, which is refused just as a file is.
        if (name.ends_with("/")) b.dir(name);
        else b.file(name, "x");
        auto st = unzip(b.file("after.xml", "A").bytes(), out);
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(st.error().message(), "illegal file path in zip: " + util::quote(name));
        ASSERT_NE(st.error().cause(), nullptr);
        EXPECT_EQ(st.error().cause()->message(), "the name is that of the program's staging folders");
        // Neither after.xml nor the "sub" of "sub/../" may have been made.
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
    // Below the top, and a name that only begins alike, are names like any other.
    ASSERT_TRUE(
        unzip(ZipBuilder().file("sub/.brisval-staging-1/lock", "L").file(".brisval-stagingx", "S").bytes(), out));
    // The second name lacks the dash after "staging", so it does not have the reserved prefix.
    EXPECT_EQ(readAll(out + "/sub/.brisval-staging-1/lock"), "L");
    EXPECT_EQ(readAll(out + "/.brisval-stagingx"), "S");
}

}  // namespace
