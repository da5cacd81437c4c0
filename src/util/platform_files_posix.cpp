// POSIX side of reading, writing and replacing files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "util/file.hpp"
#include "util/network_file_systems.hpp"
#include "util/platform.hpp"
#include "util/platform_posix_files.hpp"

namespace util::platform {

// Creates path as a new file, open for reading and writing; errno on failure.
std::expected<FilePtr, int> createNew(const std::string& path, mode_t mode) {
    // O_EXCL makes the call fail with EEXIST when anything holds the name, even a dangling link,
    // so success proves that this call made the file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        // errno is kept first, since close and unlink may overwrite it. Removing the name is right
        // only because O_EXCL showed the file to be new.
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return std::unexpected(err);
    }
    return FilePtr(f);
}

Result<FilePtr> openForRead(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::unexpected(systemError("open", path, errno));
    return FilePtr(f);
}

// An existing file is emptied in place and keeps its permissions; mode counts only when the file
// is created, and the umask narrows it.
Result<FilePtr> openForWrite(const std::string& path, unsigned mode, bool alsoForReading) {
    const int access = alsoForReading ? O_RDWR : O_WRONLY;
    const int fd = ::open(path.c_str(), access | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return std::unexpected(systemError("open", path, errno));
    std::FILE* f = ::fdopen(fd, alsoForReading ? "w+b" : "wb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(systemError("open", path, err));
    }
    return FilePtr(f);
}

// The position includes bytes still in the stream's buffer.
Result<std::uint64_t> filePosition(std::FILE* f) {
    const off_t at = ::ftello(f);
    if (at < 0) return failure(std::string("tell: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(at);
}

// None for a pipe, a terminal or a device, whose st_size tells nothing useful. The size is what
// the system has, so written bytes still in the stream's buffer are not counted.
std::optional<std::uint64_t> regularFileSize(std::FILE* f) {
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

Status seekFile(std::FILE* f, std::uint64_t offset) {
    if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0)
        return failure(std::string("seek: ") + std::strerror(errno));
    return {};
}

// A file about to be created has no file system yet, so the nearest existing folder above answers
// for it: for "/mnt/a/b.xml" with only "/mnt/a" present, the second round decides. None means
// either "not a network file system" or "could not be told".
std::optional<std::string> networkFileSystemOf(const std::string& path) {
    std::string at = path.empty() ? std::string(".") : path;
    for (;;) {
        struct statfs fs {};
        if (::statfs(at.c_str(), &fs) == 0) {
            const auto name = networkFileSystemNamed(static_cast<std::uint64_t>(fs.f_type));
            return name ? std::optional<std::string>(*name) : std::nullopt;
        }
        // At the top dirName gives back its own argument, which ends the climb.
        const std::string up = dirName(at);
        if (errno != ENOENT || up == at) return std::nullopt;
        at = up;
    }
}

// Links are followed, and any error reads as false because the error_code form does not throw.
bool isDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The rename swaps the name in one step: a reader finds either the old file or the new one. Both
// paths must be on one file system, or it fails with EXDEV.
Status replaceFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) return std::unexpected(systemError("rename", from + " " + to, ec.value()));
    return {};
}

// Names differing only in case are different files here, so the path is its own key; the Windows
// side folds case instead.
std::string samePathKey(const std::string& path) { return path; }

// A rename onto a link would replace the link and leave the file behind it untouched, so the link
// is resolved before a file is put in its place.
std::string writeTarget(const std::string& path) {
    std::string target = path;
    // Links are followed as the system follows them, up to its own limit of hops.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        // A missing name is no link either, so a dangling link yields the path it points to, where
        // the file can then be created.
        if (!std::filesystem::is_symlink(target, ec)) return target;
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) return target;
        if (next.is_absolute()) {
            target = next.string();
            continue;
        }
        // A relative link counts from the folder it is in as the disk has it: "../x" from a
        // folder reached through a link is beside the folder linked to, not beside the link.
        const auto folder = std::filesystem::canonical(dirName(target), ec);
        target = joinPath(ec ? dirName(target) : folder.string(), next.string());
    }
    // Reached only after 40 hops, for instance in a loop of links; the name may still be a link.
    return target;
}

Result<std::optional<BesideFile>> createBeside(const std::string& path, unsigned mode) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // None tells the caller that path cannot be replaced by a new file: "/dev/null" exists but is
    // not regular, and a stat error other than ENOENT leaves the kind unknown. A missing file
    // passes, as there is nothing to preserve.
    if (exists ? !S_ISREG(st.st_mode) : errno != ENOENT) return std::nullopt;
    // Replacing needs no right to write the file itself; the write it stands for does.
    if (exists && ::access(path.c_str(), W_OK) != 0) return std::unexpected(systemError("open", path, errno));
    BesideFile beside{nullptr, besideName(path)};
    auto created = createNew(beside.path, static_cast<mode_t>(mode));
    // The message names the path the caller asked for, not the temporary one.
    if (!created) return std::unexpected(systemError("open", path, created.error()));
    beside.file = std::move(*created);
    // The replacement takes over the old file's permissions: 0100640 & 07777 drops the type bits
    // and leaves 0640. fchmod is not narrowed by the umask as the creation was; if it fails, the
    // file keeps its creation mode.
    if (exists) static_cast<void>(::fchmod(::fileno(beside.file.get()), st.st_mode & 07777));
    return beside;
}

// fsync covers only what the system has received, so the stream must be flushed before this call.
Status syncFile(std::FILE* f, const std::string& path) {
    if (::fsync(::fileno(f)) != 0) return std::unexpected(systemError("write", path, errno));
    return {};
}

Status removeFile(const std::string& path) {
    std::error_code ec;
    // remove reports a missing file as false without an error; here that becomes ENOENT, so
    // success means something was removed.
    if (!std::filesystem::remove(path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return std::unexpected(systemError("remove", path, ec.value()));
    return {};
}

}  // namespace util::platform
