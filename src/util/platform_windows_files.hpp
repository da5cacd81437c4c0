#pragma once
// The pieces that the Windows side of files, folders, temporary files and locks share: paths
// as the wide API takes them, and errors as POSIX systems name them.
#include <windows.h>

#include <expected>
#include <optional>
#include <string>

#include "util/file.hpp"

namespace util::platform {

// The errno value closest to a Windows error code, so that messages read as on POSIX systems.
int errnoOf(DWORD error);
// A path as the wide API takes it: absolute, read as Windows reads it, in the "\\?\" form that
// lifts the 260-character limit (platform_files_windows.cpp says how).
std::wstring widePath(const std::string& path);
// The error of an open of path as a POSIX system names it ("is a directory", "not a directory").
int posixOpenError(const std::string& path, int err);
// Creates path as a new file, open for reading and writing; errno on failure.
std::expected<FilePtr, int> createNew(const std::string& path);
// The path of the file or folder at wide as the system resolves it on opening (links, and any
// before them, followed), in its "\\?\" form; none when it cannot be opened.
std::optional<std::string> finalPathOf(const std::wstring& wide);

}  // namespace util::platform
