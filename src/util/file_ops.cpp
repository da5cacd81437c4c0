#include "util/file_ops.hpp"

#include "util/platform.hpp"

namespace util {

// Paths are UTF-8 on every platform; the platform layer hands them to the system as such.
Status replaceFile(const std::string& from, const std::string& to) { return platform::replaceFile(from, to); }

Status removeFile(const std::string& path) { return platform::removeFile(path); }

}  // namespace util
