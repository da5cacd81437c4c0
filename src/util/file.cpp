#include "util/file.hpp"

#include <cerrno>
#include <cstring>

#include "util/ascii.hpp"
#include "util/platform.hpp"

namespace util {

Error systemError(std::string_view op, std::string_view path, int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty()) reason[0] = lowerAscii(reason[0]);
    return Error(std::string(op) + " " + std::string(path) + ": " + reason);
}

Result<std::string> readFile(const std::string& path) {
    auto opened = platform::openForRead(path);
    if (!opened) return std::unexpected(opened.error());
    FilePtr f = std::move(*opened);
    std::string out;
    char buf[65536];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
        out.append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(f.get())) return std::unexpected(systemError("read", path, errno ? errno : EIO));
    return out;
}

Status appendRest(std::string& out, std::FILE* f) {
    const auto size = platform::regularFileSize(f);
    const auto at = platform::filePosition(f);
    const std::size_t want = size && at && *size > *at ? static_cast<std::size_t>(*size - *at) : 0;
    if (want > 0) {
        const std::size_t start = out.size();
        out.resize(start + want);
        const std::size_t got = std::fread(out.data() + start, 1, want, f);
        out.resize(start + got);
    }
    char buffer[16 * 1024];
    while (!std::ferror(f)) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
        if (got == 0) break;
        out.append(buffer, got);
    }
    if (std::ferror(f)) return failure(std::string("read: ") + std::strerror(errno));
    return {};
}

Status writeFile(const std::string& path, std::string_view bytes, unsigned mode) {
    return writeFile(path, std::span<const std::string_view>(&bytes, 1), mode);
}

namespace {

// Writes every piece to f and flushes it: a short file fails only at the final flush.
Status writePieces(std::FILE* f, std::span<const std::string_view> pieces, const std::string& path) {
    errno = 0;
    for (const std::string_view bytes : pieces) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            return std::unexpected(systemError("write", path, errno ? errno : EIO));
    }
    if (std::fflush(f) != 0) return std::unexpected(systemError("write", path, errno ? errno : EIO));
    return {};
}

Status closeFile(FilePtr f, const std::string& path) {
    errno = 0;
    if (std::fclose(f.release()) != 0) return std::unexpected(systemError("close", path, errno ? errno : EIO));
    return {};
}

// A device or a pipe (/dev/stdout, NUL) is written as it is.
Status writeInPlace(const std::string& path, std::span<const std::string_view> pieces, unsigned mode) {
    auto opened = platform::openForWrite(path, mode);
    if (!opened) return std::unexpected(opened.error());
    FilePtr f = std::move(*opened);
    if (auto written = writePieces(f.get(), pieces, path); !written) return written;
    return closeFile(std::move(f), path);
}

}  // namespace

Status writeFile(const std::string& path, std::span<const std::string_view> pieces, unsigned mode) {
    const std::string target = platform::writeTarget(path);
    // The earlier file stays whole until the new one is complete and on the disk; a failed or
    // killed run never leaves a file that looks complete but is not.
    auto created = platform::createBeside(target, mode);
    if (!created) return std::unexpected(created.error());
    if (!*created) return writeInPlace(path, pieces, mode);
    platform::BesideFile& beside = **created;
    Status st = writePieces(beside.file.get(), pieces, path);
    if (st) st = platform::syncFile(beside.file.get(), path);
    if (st) st = closeFile(std::move(beside.file), path);
    if (st) st = platform::replaceFile(beside.path, target);
    if (!st) static_cast<void>(platform::removeFile(beside.path));
    return st;
}

}  // namespace util
