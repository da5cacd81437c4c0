#pragma once
// Temporary files that only their owner can read and write.
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/file.hpp"

namespace util {

struct TempFile {
    std::string path;
    FilePtr file;  // open for reading and writing, positioned at the start
};

// Creates a new file, exclusively and with owner-only permissions, in the system's
// temporary directory, named prefix followed by random decimal digits.
Result<TempFile> createTempFile(std::string_view prefix);

}  // namespace util
