#pragma once
// The piece that the POSIX side of files and temporary files share.
#include <sys/types.h>

#include <expected>
#include <string>

#include "util/file.hpp"

namespace util::platform {

// Creates path as a new file with the permission bits mode, open for reading and writing;
// errno on failure.
std::expected<FilePtr, int> createNew(const std::string& path, mode_t mode);

}  // namespace util::platform
