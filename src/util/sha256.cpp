/*
 * Hashes bytes held in memory in one step, or a file in blocks of 1 MiB so that its size does not
 * drive memory use.
 */
#include "util/sha256.hpp"

#include <vector>

#include "util/platform.hpp"

namespace util {

std::string sha256Hex(std::string_view bytes) {
    Sha256 digest;
    digest.add(bytes);
    return digest.hex();
}

Result<FileDigest> digestFile(const std::string& path) {
    auto opened = platform::openForRead(path);
    if (!opened) return std::unexpected(opened.error());
    Sha256 digest;
    FileDigest out;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), opened->get());
        digest.add({buffer.data(), n});
        out.size += n;
        // A short read means end of file or an error; ferror tells which before any digest is
        // returned.
        if (n < buffer.size()) break;
    }
    if (std::ferror(opened->get())) return std::unexpected(systemError("read", path, errno));
    out.sha256 = digest.hex();
    return out;
}

}  // namespace util
