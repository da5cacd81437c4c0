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
    void operator()(std::FILE* f) const noexcept {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// "op path: reason", the reason being the system's text for err, starting in lower case.
Error systemError(std::string_view op, std::string_view path, int err);

Result<std::string> readFile(const std::string& path);
// Whether the files at a and b hold the same bytes, read side by side in blocks (neither is
// held whole). Errors as opening or reading either ("open <path>: ...").
Result<bool> sameContents(const std::string& a, const std::string& b);
// Appends the rest of an open file, from where it stands, to out; a regular file's rest is
// sized up front, so a large file is held only once. Error: "read: <reason>".
Status appendRest(std::string& out, std::FILE* f);
// A whole file written piece by piece: into a new file beside path, moved over path by
// commit() once complete and flushed to the disk, so that a failure, or a writer let go of
// without commit(), leaves an earlier file as it was and no file of its own. A new file gets
// the permission bits mode (less the umask), a replaced one keeps its own; a symbolic link
// stays a link to the replaced file; a device or a pipe is written in place.
class WholeFileWriter {
public:
    // Errors name path: "open <path>: <reason>".
    static Result<WholeFileWriter> open(const std::string& path, unsigned mode);
    WholeFileWriter(WholeFileWriter&& other) noexcept;
    WholeFileWriter& operator=(WholeFileWriter&&) = delete;
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;
    ~WholeFileWriter();

    // Open for writing until commit().
    std::FILE* file() const { return file_.get(); }
    // Writes the next piece of the file. Error: "write <path>: <reason>".
    Status write(std::string_view bytes);
    // Flushes, sends the data to the disk and moves the file into place. Errors: "write
    // <path>: <reason>", "close <path>: <reason>", "rename <from> <to>: <reason>".
    Status commit();

private:
    WholeFileWriter(std::string path, FilePtr file, std::string beside, std::string target)
        : path_(std::move(path)),
          file_(std::move(file)),
          beside_(std::move(beside)),
          target_(std::move(target)) {}

    std::string path_;
    FilePtr file_;
    std::string beside_;  // empty when written in place, or once moved into place
    std::string target_;
};

// Writes bytes as the whole content of path through a WholeFileWriter.
Status writeFile(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// The same for a text held in pieces, written one after the other.
Status writeFile(const std::string& path, std::span<const std::string_view> pieces, unsigned mode = 0644);
// The same for the rest of an open file, from where it stands, copied in blocks (never held
// whole). A read error: "read: <reason>".
Status writeFileFrom(const std::string& path, std::FILE* from, unsigned mode = 0644);

}  // namespace util
