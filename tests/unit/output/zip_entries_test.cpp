/*
 * Writes archives built in memory to a temporary file and walks them with output::readZipEntries,
 * which hands each file entry to a callback. An entry above the byte limit is still reported, with
 * its size but without its bytes. An error ends the walk, but the callback has by then received
 * the entries before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/unzip.hpp"
#include "temp_dir.hpp"
#include "util/file.hpp"
#include "zip_builder.hpp"

namespace {

using output_test::TempDir;
using output_test::ZipBuilder;

// The archive's bytes in a file of its own.
class ArchiveFile {
public:
    // Uses EXPECT_TRUE because the ASSERT macros return from the function, which a constructor
    // does not allow.
    explicit ArchiveFile(const std::string& bytes) : path_(dir_ / "batch.zip") {
        EXPECT_TRUE(util::writeFile(path_, bytes).has_value());
    }
    const std::string& path() const { return path_; }

private:
    // Must stay above path_, which is built from it in the constructor.
    TempDir dir_;
    std::string path_;
};

// A copy of what the callback received, to be compared after the walk has ended.
struct Seen {
    std::string name;
    std::string bytes;
    std::uint64_t size;
    bool whole;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Seen.
// The content is left out of the printed text.
void PrintTo(const Seen& s, std::ostream* os) { *os << s.name << " " << s.size << (s.whole ? " whole" : " not read"); }

// On an error the entries already seen are dropped; a test that needs them passes its own
// callback.
util::Result<std::vector<Seen>> entriesOf(const std::string& archive, std::uint64_t maxBytes) {
    std::vector<Seen> seen;
    const ArchiveFile file(archive);
    auto read = output::readZipEntries(file.path(), maxBytes, [&seen](const output::ZipEntry& e) {
        seen.push_back({e.name, e.bytes, e.size, e.whole});
    });
    if (!read) return std::unexpected(read.error());
    return seen;
}

TEST(ZipEntries, EveryFileInOrderFoldersSkippedLargeOnesNotRead) {
    const std::string archive = ZipBuilder()
                                    .file("b.xml", "<b/>")
                                    .dir("sub/")
                                    .file("sub/a.xml", "<a>12345</a>")
                                    .file("empty.xml", "")
                                    .file("big.xml", std::string(13, 'x'))
                                    .bytes();
    // The limit is inclusive: "<a>12345</a>" has exactly 12 bytes and is read, while the 13 bytes
    // of big.xml are not.
    const auto seen = entriesOf(archive, 12);
    ASSERT_TRUE(seen.has_value()) << seen.error().message();
    EXPECT_EQ(*seen, (std::vector<Seen>{{"b.xml", "<b/>", 4, true},
                                        {"sub/a.xml", "<a>12345</a>", 12, true},
                                        {"empty.xml", "", 0, true},
                                        {"big.xml", "", 13, false}}));
}

TEST(ZipEntries, ADamagedEntryEndsTheWalkWithItsName) {
    ZipBuilder::Entry e;
    e.name = "x.xml";
    e.data = "<Faktura>0123456789</Faktura>";
    // Stored, so that the digits can be found in the archive and changed without touching any
    // length.
    e.stored = true;
    std::string archive = ZipBuilder().file("a.xml", "<a/>").add(e).bytes();
    const auto at = archive.find("0123456789");
    ASSERT_NE(at, std::string::npos);
    archive[at] = '9';
    std::vector<std::string> names;
    const ArchiveFile file(archive);
    // The limit of 100 is above the 29 bytes of x.xml, so the entry is read and its checksum
    // tested.
    auto read = output::readZipEntries(file.path(), 100, [&names](const output::ZipEntry& z) { names.push_back(z.name); });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), "failed to read zip entry \"x.xml\": zip: CRC error");
    // The callback is not called for the damaged entry itself.
    EXPECT_EQ(names, std::vector<std::string>{"a.xml"});
}

TEST(ZipEntries, BytesThatAreNoArchive) {
    for (const std::string& bytes : std::vector<std::string>{"", "<Faktura/>"}) {
        const ArchiveFile file(bytes);
        // The callback fails the test if it is called at all.
        auto read = output::readZipEntries(file.path(), 100, [](const output::ZipEntry&) { ADD_FAILURE(); });
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message(), "invalid zip archive: zip: Not a zip archive");
    }
}

TEST(ZipEntries, AFileThatIsMissing) {
    const TempDir dir;
    auto read = output::readZipEntries(dir / "none.zip", 100, [](const output::ZipEntry&) { ADD_FAILURE(); });
    ASSERT_FALSE(read.has_value());
    // A file that cannot be opened is reported as such, without the "invalid zip archive" prefix.
    EXPECT_TRUE(read.error().message().starts_with("open ")) << read.error().message();
}

}  // namespace
