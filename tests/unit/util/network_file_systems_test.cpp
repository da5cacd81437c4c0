/*
 * Checks how a file system's type number is turned into the name of a network file system, and
 * that the platform's lookup by path finds none for local paths. Local types and the number 0 must
 * give no name at all.
 */
#include "util/network_file_systems.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "testkit/scratch_dir.hpp"
#include "util/platform.hpp"

namespace {

TEST(NetworkFileSystems, KnownByTheirTypeNumbers) {
    const struct {
        // Unsigned and 64 bits wide, so that a number with bit 31 set, such as 0xFF534D42, is not
        // widened as a negative one.
        std::uint64_t type;
        std::optional<std::string_view> name;
    } cases[] = {
        {0x6969, "nfs"},
        {0xFF534D42, "cifs"},
        {0xFE534D42, "smb2"},
        {0x517B, "smb"},
        {0x01021997, "9p"},
        {0x00C36400, "ceph"},
        {0x65735546, "fuse"},
        {0xEF53, std::nullopt},      // ext4
        {0x58465342, std::nullopt},  // xfs
        {0x01021994, std::nullopt},  // tmpfs
        {0x9123683E, std::nullopt},  // btrfs
        {0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(util::networkFileSystemNamed(c.type), c.name) << std::hex << c.type;
}

// The scratch folder is on a local file system; a file not made yet is judged by its folder.
TEST(NetworkFileSystems, ALocalFolderAndAFileNotThereYetAreLocal) {
    const testkit::ScratchDir dir;
    EXPECT_EQ(util::platform::networkFileSystemOf(dir.path()), std::nullopt);
    EXPECT_EQ(util::platform::networkFileSystemOf(dir / "not/there/yet.sqlite3"), std::nullopt);
    EXPECT_EQ(util::platform::networkFileSystemOf("relative.sqlite3"), std::nullopt);
}

}  // namespace
