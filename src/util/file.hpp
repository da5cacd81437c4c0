#pragma once
// Whole-file reads and writes, and RAII for C file handles.
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// "op path: reason", the reason being the system's text for err, starting in lower case.
Error systemError(std::string_view op, std::string_view path, int err);

Result<std::string> readFile(const std::string& path);
// Appends the rest of an open file, from where it stands, to out; a regular file's rest is
// sized up front, so a large file is held only once. Error: "read: <reason>".
Status appendRest(std::string& out, std::FILE* f);
// Writes bytes as the whole content of path: into a new file beside it, moved over path
// once complete and flushed to the disk, so that a failure leaves an earlier file as it was.
// A new file gets the permission bits mode, a replaced one keeps its own; a symbolic link
// stays a link to the replaced file; a device or a pipe is written in place.
Status writeFile(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// The same for a text held in pieces, written one after the other.
Status writeFile(const std::string& path, std::span<const std::string_view> pieces, unsigned mode = 0644);

}  // namespace util
