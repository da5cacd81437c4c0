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

Status writeFile(const std::string& path, std::span<const std::string_view> pieces, unsigned mode) {
    auto opened = platform::openForWrite(path, mode);
    if (!opened) return std::unexpected(opened.error());
    FilePtr f = std::move(*opened);
    // The final flush is part of the write: a short file fails only there.
    errno = 0;
    for (const std::string_view bytes : pieces) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
            return std::unexpected(systemError("write", path, errno ? errno : EIO));
    }
    if (std::fflush(f.get()) != 0) return std::unexpected(systemError("write", path, errno ? errno : EIO));
    if (std::fclose(f.release()) != 0) return std::unexpected(systemError("close", path, errno ? errno : EIO));
    return {};
}

}  // namespace util
