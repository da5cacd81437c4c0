#pragma once
// Temporary files that only their owner can read and write, and that go away with their owner.
#include <cstdio>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/file.hpp"

namespace util {

// An open temporary file that is closed and deleted when its owner lets go of it (a failed
// delete is ignored: the system's temporary directory is cleaned anyway).
class TempFile {
public:
    TempFile(std::string path, FilePtr file) : path_(std::move(path)), file_(std::move(file)) {}
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }
    // Open for reading and writing; nullptr once closed.
    std::FILE* file() const { return file_.get(); }
    // Closes the file early (to read it back by name); the delete still waits for the owner.
    void close() { file_.reset(); }

private:
    void discard() noexcept;

    std::string path_;  // empty once moved from: nothing left to delete
    FilePtr file_;
};

// Creates a new file, exclusively and with owner-only permissions, in the system's
// temporary directory, named prefix followed by random decimal digits; open for reading
// and writing, positioned at the start.
Result<TempFile> createTempFile(std::string_view prefix);

}  // namespace util
