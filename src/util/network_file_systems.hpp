#pragma once
// The network file systems of Linux by the type number that statfs reports. A file on one of
// them may be shared with other machines, which SQLite's write-ahead log cannot serve: its
// shared memory stays on one machine.
#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

// The name of the network file system of this type ("nfs", "cifs", ...); none for any other.
std::optional<std::string_view> networkFileSystemNamed(std::uint64_t type);

}  // namespace util
