/*
 * Creates a new, empty file under a random name in the temporary directory and returns its path
 * with an open read and write stream.
 */
#include "util/temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace util {

Result<TempFile> createTempFile(std::string_view prefix) {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return failure("temporary directory: " + ec.message());
    std::random_device seed;
    std::mt19937_64 random(seed());
    // A name that already exists is drawn again, as the exclusive create tells.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = (dir / (std::string(prefix) + std::to_string(random() % 10'000'000'000ULL))).string();
        // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing file is
        // never opened or emptied. Mode 0600 keeps the file to its owner.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(systemError("open", path, errno));
        }
        FilePtr file(::fdopen(fd, "w+b"));
        if (!file) {
            // errno is saved before close and unlink, which may overwrite it. A failed fdopen
            // leaves the descriptor open, so both it and the file are undone here.
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return std::unexpected(systemError("open", path, err));
        }
        return TempFile{path, std::move(file)};
    }
    return failure("open " + (dir / std::string(prefix)).string() + "*: too many existing files");
}

}  // namespace util
