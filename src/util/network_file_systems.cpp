#include "util/network_file_systems.hpp"

#include <array>
#include <utility>

namespace util {

namespace {

// The kernel's magic numbers. FUSE counts as remote: sshfs and most FUSE file systems are
// network ones, and the rollback journal costs a local one only speed.
constexpr std::array<std::pair<std::uint64_t, std::string_view>, 16> kNetworkTypes{{
    {0x6969, "nfs"},
    {0x517B, "smb"},
    {0xFF534D42, "cifs"},
    {0xFE534D42, "smb2"},
    {0x564C, "ncp"},
    {0x73757245, "coda"},
    {0x5346414F, "afs"},
    {0x6B414653, "kafs"},
    {0x01021997, "9p"},
    {0x00C36400, "ceph"},
    {0x0BD00BD0, "lustre"},
    {0x47504653, "gpfs"},
    {0x01161970, "gfs2"},
    {0x7461636F, "ocfs2"},
    {0x013111A8, "ibrix"},
    {0x65735546, "fuse"},
}};

}  // namespace

std::optional<std::string_view> networkFileSystemNamed(std::uint64_t type) {
    for (const auto& [magic, name] : kNetworkTypes)
        if (magic == type) return name;
    return std::nullopt;
}

}  // namespace util
