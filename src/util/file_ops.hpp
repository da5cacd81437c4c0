#pragma once
// Renaming and deleting files by UTF-8 path, the same on every platform.
#include <string>

#include "util/error.hpp"

namespace util {

// Moves from to to, replacing an existing file at to. Error: "rename <from> <to>: <reason>".
Status replaceFile(const std::string& from, const std::string& to);
// Deletes the file. Error: "remove <path>: <reason>".
Status removeFile(const std::string& path);

}  // namespace util
