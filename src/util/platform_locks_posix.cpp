// POSIX side of files that are never replaced, and of locks that end with their process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "util/platform.hpp"

namespace util::platform {

Result<bool> moveIfFree(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    // A file system without the flag: a hard link fails on a taken name as well.
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return true;
            err = errno;
            ::unlink(to.c_str());
            return std::unexpected(systemError("rename", from + " " + to, err));
        }
        err = errno;
    }
    if (err == EEXIST) return false;
    return std::unexpected(systemError("rename", from + " " + to, err));
}

void HeldLock::release() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));  // closing drops the lock
    handle_ = kNone;
}

namespace {

// Whether path still names the open file fd: a lock taken on a file that another process
// has removed meanwhile guards nothing.
bool stillNamed(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

Result<std::optional<HeldLock>> createHeldLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST || errno == ENOENT) return std::nullopt;
        return std::unexpected(systemError("open", path, errno));
    }
    HeldLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, path)) return std::nullopt;
    return std::optional<HeldLock>(std::move(lock));
}

Result<std::optional<HeldLock>> takeLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::unexpected(systemError("open", path, errno));
    }
    HeldLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        return std::unexpected(systemError("lock", path, errno));
    }
    if (!stillNamed(fd, path)) return std::nullopt;
    return std::optional<HeldLock>(std::move(lock));
}

Status removeHeldLock(HeldLock lock, const std::string& path) {
    // Removed while still locked: a process that opens it later finds no file, and one that
    // opened it before finds, once it has the lock, that the name is gone.
    const int err = ::unlink(path.c_str()) == 0 ? 0 : errno;
    lock = HeldLock();
    if (err != 0) return std::unexpected(systemError("remove", path, err));
    return {};
}

}  // namespace util::platform
