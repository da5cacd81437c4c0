/*
 * Reads, compares and replaces files through C streams, reporting failures as values whose text
 * names the operation and its reason. Both writeFile forms and writeFileFrom open a
 * WholeFileWriter, feed it pieces and finish with commit(). The writer's state is its stream plus
 * beside_: while beside_ holds a name, an unfinished file exists that the destructor deletes.
 * Returning early on an error is therefore all the cleanup a caller needs.
 */
#include "util/file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "util/ascii.hpp"
#include "util/platform.hpp"

namespace util {

Error systemError(std::string_view op, std::string_view path, int err) {
    std::string reason = std::strerror(err);
    // Lowers just the first letter, so "No such file or directory" follows "open x: " as "no such
    // file or directory".
    if (!reason.empty()) reason[0] = lowerAscii(reason[0]);
    return Error(std::string(op) + " " + std::string(path) + ": " + reason);
}

Result<std::string> readFile(const std::string& path) {
    auto opened = platform::openForRead(path);
    if (!opened) return std::unexpected(opened.error());
    FilePtr f = std::move(*opened);
    std::string out;
    char buf[65536];
    try {
        for (;;) {
            const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
            out.append(buf, n);
            // A short count means either the end or an error; ferror after the loop tells them
            // apart.
            if (n < sizeof buf) break;
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(systemError("read", path, ENOMEM));
    }
    if (std::ferror(f.get())) return std::unexpected(systemError("read", path, errno ? errno : EIO));
    return out;
}

namespace {

// Up to size bytes of f into buffer, fewer only at its end: their count.
Result<std::size_t> readBlock(std::FILE* f, char* buffer, std::size_t size, const std::string& path) {
    const std::size_t n = std::fread(buffer, 1, size, f);
    if (n < size && std::ferror(f)) return std::unexpected(systemError("read", path, errno ? errno : EIO));
    return n;
}

}  // namespace

Result<bool> sameContents(const std::string& a, const std::string& b) {
    auto first = platform::openForRead(a);
    if (!first) return std::unexpected(first.error());
    auto second = platform::openForRead(b);
    if (!second) return std::unexpected(second.error());
    static constexpr std::size_t kBlock = 64 * 1024;
    std::vector<char> left(kBlock), right(kBlock);
    for (;;) {
        auto n = readBlock(first->get(), left.data(), kBlock, a);
        if (!n) return std::unexpected(n.error());
        auto m = readBlock(second->get(), right.data(), kBlock, b);
        if (!m) return std::unexpected(m.error());
        // readBlock returns less than a full block only at the end of a file, so unequal counts
        // mean unequal lengths.
        if (*n != *m || !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(*n), right.begin()))
            return false;
        // Both blocks matched and were short, so both files ended together. Two equal files of
        // 65536 bytes take a second round, which reads 0 and 0 and ends here.
        if (*n < kBlock) return true;
    }
}

Status appendRest(std::string& out, std::FILE* f) try {
    const auto size = platform::regularFileSize(f);
    const auto at = platform::filePosition(f);
    // With size 100 and position 40, want is 60. It is 0 when either value is unavailable or
    // nothing remains, and the loop below then does all the reading.
    const std::size_t want = size && at && *size > *at ? static_cast<std::size_t>(*size - *at) : 0;
    if (want > 0) {
        const std::size_t start = out.size();
        out.resize(start + want);
        const std::size_t got = std::fread(out.data() + start, 1, want, f);
        // Cuts off the zero bytes that resize added but fread did not fill.
        out.resize(start + got);
    }
    // Picks up whatever lies beyond the measured size, such as data appended meanwhile, and reads
    // streams that have no size.
    char buffer[16 * 1024];
    while (!std::ferror(f)) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
        if (got == 0) break;
        out.append(buffer, got);
    }
    if (std::ferror(f)) return failure(std::string("read: ") + std::strerror(errno));
    return {};
} catch (const std::bad_alloc&) {
    return failure(std::string("read: ") + std::strerror(ENOMEM));
}

Status writeFile(const std::string& path, std::string_view bytes, unsigned mode) {
    return writeFile(path, std::span<const std::string_view>(&bytes, 1), mode);
}

namespace {

Status closeFile(FilePtr f, const std::string& path) {
    errno = 0;
    // release() gives up ownership first: fclose ends the stream even when it fails, so the
    // deleter must not close it again.
    if (std::fclose(f.release()) != 0) return std::unexpected(systemError("close", path, errno ? errno : EIO));
    return {};
}

}  // namespace

Result<WholeFileWriter> WholeFileWriter::open(const std::string& path, unsigned mode) {
    std::string target = platform::writeTarget(path);
    // The earlier file stays whole until the new one is complete and on the disk; a failed or
    // killed run never leaves a file that looks complete but is not.
    auto created = platform::createBeside(target, mode);
    if (!created) return std::unexpected(created.error());
    // An empty optional is not an error: it selects writing in place, marked by an empty beside_.
    if (*created) {
        platform::BesideFile& beside = **created;
        return WholeFileWriter(path, std::move(beside.file), std::move(beside.path), std::move(target));
    }
    // A device or a pipe (/dev/stdout, NUL) is written as it is.
    auto opened = platform::openForWrite(path, mode);
    if (!opened) return std::unexpected(opened.error());
    return WholeFileWriter(path, std::move(*opened), {}, std::move(target));
}

// A moved-from string may keep its text, so beside_ is emptied explicitly. Otherwise the source's
// destructor could delete the file the new writer is still filling.
WholeFileWriter::WholeFileWriter(WholeFileWriter&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::move(other.file_)),
      beside_(std::exchange(other.beside_, {})),
      target_(std::move(other.target_)) {}

WholeFileWriter::~WholeFileWriter() {
    // Closes the stream before deleting, since Windows may refuse to remove an open file.
    file_.reset();
    if (!beside_.empty()) static_cast<void>(platform::removeFile(beside_));
}

// The order matters: data is flushed, synced and closed before the rename makes it visible under
// target_. A failure at any step leaves beside_ set, so the destructor removes the partial file.
// Afterwards file_ is null, so neither write() nor commit() may follow.
Status WholeFileWriter::commit() {
    errno = 0;
    if (std::fflush(file_.get()) != 0) return std::unexpected(systemError("write", path_, errno ? errno : EIO));
    if (beside_.empty()) return closeFile(std::move(file_), path_);
    if (auto synced = platform::syncFile(file_.get(), path_); !synced) return synced;
    if (auto closed = closeFile(std::move(file_), path_); !closed) return closed;
    if (auto moved = platform::replaceFile(beside_, target_); !moved) return moved;
    // The name now belongs to no file of this writer, so the destructor must leave it alone.
    beside_.clear();
    return {};
}

Status WholeFileWriter::write(std::string_view bytes) {
    errno = 0;
    // An empty view may have a null data pointer, so fwrite is skipped for it.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        return std::unexpected(systemError("write", path_, errno ? errno : EIO));
    return {};
}

Status writeFile(const std::string& path, std::span<const std::string_view> pieces, unsigned mode) {
    auto out = WholeFileWriter::open(path, mode);
    if (!out) return std::unexpected(out.error());
    for (const std::string_view bytes : pieces) {
        if (auto written = out->write(bytes); !written) return written;
    }
    return out->commit();
}

Status writeFileFrom(const std::string& path, std::FILE* from, unsigned mode) {
    auto out = WholeFileWriter::open(path, mode);
    if (!out) return std::unexpected(out.error());
    std::string block(std::size_t{256} << 10, '\0');
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), from);
        if (got > 0) {
            if (auto written = out->write(std::string_view(block.data(), got)); !written) return written;
        }
        if (got < block.size()) break;
    }
    // Checked before commit(), so a source that fails midway never replaces the earlier file with
    // a truncated copy.
    if (std::ferror(from)) return failure(std::string("read: ") + std::strerror(errno));
    return out->commit();
}

}  // namespace util
