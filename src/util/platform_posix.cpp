// POSIX side of the platform layer (Linux, where we build and test).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "util/file.hpp"
#include "util/network_file_systems.hpp"
#include "util/platform.hpp"

namespace util::platform {

// Answers questions about the system, its local time, folders and files through POSIX calls and
// std::filesystem, with failures turned into a Result or Status. writeTarget, createBeside,
// syncFile and replaceFile are the pieces of replacing a file: find the real name, write a new
// file next to it, flush it, rename it over the old one. Locks are an flock on a descriptor that a
// HeldLock owns, so closing it ends the lock. In several functions an empty optional or false
// marks an expected outcome, such as a taken name, apart from an error.
std::string_view osName() {
#if defined(__linux__)
    return "linux";
#elif defined(__APPLE__)
    return "darwin";
#else
    return "unix";
#endif
}

std::string_view archName() {
#if defined(__x86_64__)
    return "amd64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "386";
#else
    return "unknown";
#endif
}

char pathSeparator() { return '/'; }

PathRules pathRules() { return PathRules::posix; }

Result<std::string> workingDirectory(std::string_view) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return failure("getwd: " + ec.message());
    return cwd.string();
}

// The offset is the one in force at that instant, daylight saving included: a zone an hour ahead
// of UTC in winter gives 7200 for a summer instant. A time that cannot be converted counts as UTC.
std::int32_t localOffsetAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return static_cast<std::int32_t>(tm.tm_gmtoff);
}

std::string localZoneAbbreviationAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm) || !tm.tm_zone) return {};
    return tm.tm_zone;
}

Timestamp fromLocalCivil(const CivilTime& c) {
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // -1 has mktime work out whether daylight saving holds; 0 would read a summer time as standard
    // time, an hour off.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    Timestamp ts;
    ts.unixSeconds = static_cast<std::int64_t>(t);
    ts.nanos = c.nanos;
    ts.offsetSeconds = localOffsetAt(ts.unixSeconds);
    return ts;
}

Result<FilePtr> openForRead(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::unexpected(systemError("open", path, errno));
    return FilePtr(f);
}

// mode counts only when the file is created, and is cut by the umask; an existing file is emptied
// and keeps its bits.
Result<FilePtr> openForWrite(const std::string& path, unsigned mode, bool alsoForReading) {
    const int access = alsoForReading ? O_RDWR : O_WRONLY;
    const int fd = ::open(path.c_str(), access | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return std::unexpected(systemError("open", path, errno));
    std::FILE* f = ::fdopen(fd, alsoForReading ? "w+b" : "wb");
    if (!f) {
        // Saved first, since close may change errno.
        const int err = errno;
        ::close(fd);
        return std::unexpected(systemError("open", path, err));
    }
    return FilePtr(f);
}

Result<std::uint64_t> filePosition(std::FILE* f) {
    const off_t at = ::ftello(f);
    if (at < 0) return failure(std::string("tell: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(at);
}

// Asks the descriptor, so bytes still in the stream's buffer are not counted. Pipes and devices
// give nothing, as their st_size is no length.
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

Result<std::string> temporaryDirectory() {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return failure("temporary directory: " + ec.message());
    return dir.string();
}

namespace {

// Creates path as a new file, open for reading and writing; errno on failure.
std::expected<FilePtr, int> createNew(const std::string& path, mode_t mode) {
    // O_EXCL makes the check and the creation one step: a taken name, even a dangling link, fails
    // with EEXIST and nothing of another process is opened.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) {
        // The name was made just above, so it is removed again; left behind, it would make the
        // next try fail as taken.
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return std::unexpected(err);
    }
    return FilePtr(f);
}

}  // namespace

Result<std::optional<FilePtr>> createPrivateFile(const std::string& path) {
    auto created = createNew(path, 0600);
    if (created) return std::optional<FilePtr>(std::move(*created));
    if (created.error() == EEXIST) return std::nullopt;
    return std::unexpected(systemError("open", path, created.error()));
}

std::array<unsigned char, 16> newRandomUuid() {
    uuid_t id;
    uuid_generate_random(id);
    std::array<unsigned char, 16> out;
    std::memcpy(out.data(), id, out.size());
    return out;
}

// Walks down from the first component: "a/b/c" tries a, a/b and a/b/c. Existing folders keep their
// bits, and after a failure those already made stay.
Status makeDirectories(const std::string& path, unsigned mode) {
    std::error_code ec;
    const std::filesystem::path p(path);
    std::filesystem::path partial;
    for (const auto& part : p) {
        partial /= part;
        if (partial.empty() || std::filesystem::is_directory(partial, ec)) continue;
        // EEXIST passes because another process may have made the folder since the check. The test
        // below then tells a folder from some other file of that name.
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return std::unexpected(systemError("mkdir", partial.string(), errno));
        if (!std::filesystem::is_directory(partial, ec))
            return std::unexpected(systemError("mkdir", partial.string(), ENOTDIR));
    }
    return {};
}

// Unlike the mode given to mkdir, this one is not cut by the umask, and it also reaches a folder
// that already existed.
Status makeFolderPrivate(const std::string& path) {
    if (::chmod(path.c_str(), 0700) != 0) return std::unexpected(systemError("chmod", path, errno));
    return {};
}

// A path that does not exist yet is judged by its nearest existing parent: if only /mnt/x exists,
// /mnt/x/new/file is answered for /mnt/x. An empty result means either no known network file
// system or no answer.
std::optional<std::string> networkFileSystemOf(const std::string& path) {
    std::string at = path.empty() ? std::string(".") : path;
    for (;;) {
        struct statfs fs {};
        if (::statfs(at.c_str(), &fs) == 0) {
            const auto name = networkFileSystemNamed(static_cast<std::uint64_t>(fs.f_type));
            return name ? std::optional<std::string>(*name) : std::nullopt;
        }
        const std::string up = dirName(at);
        // Only a missing name is worth climbing from; a parent equal to the path itself means the
        // top, where the loop would otherwise never end.
        if (errno != ENOENT || up == at) return std::nullopt;
        at = up;
    }
}

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

CaCertificateLayout caCertificateLayout() {
    // Debian, Ubuntu, Arch and Alpine; Fedora and RHEL (old and new paths); openSUSE; Alpine's
    // and the BSDs' other name. Then the folders: Debian's and openSUSE's, Fedora's.
    static constexpr std::string_view files[] = {
        "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"};
    static constexpr std::string_view folders[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};
    return {files, folders};
}

Result<std::string> userStateDirectory() {
    // A relative or empty value is passed over in favour of HOME, so the result does not depend on
    // the working directory unless HOME itself is relative.
    if (auto state = environmentVariable("XDG_STATE_HOME"); state && state->starts_with('/')) return *state;
    const auto home = environmentVariable("HOME");
    if (!home || home->empty()) return failure("state directory: neither XDG_STATE_HOME nor HOME is set");
    return *home + "/.local/state";
}

Result<std::string> userConfigDirectory() {
    if (auto config = environmentVariable("XDG_CONFIG_HOME"); config && config->starts_with('/')) return *config;
    const auto home = environmentVariable("HOME");
    if (!home || home->empty()) return failure("configuration directory: neither XDG_CONFIG_HOME nor HOME is set");
    return *home + "/.config";
}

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

// The rename is one step: whoever opens the target gets the old file or the new one, never a mix.
// It fails across file systems, hence a new file beside the old.
Status replaceFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) return std::unexpected(systemError("rename", from + " " + to, ec.value()));
    return {};
}

long processId() { return static_cast<long>(::getpid()); }

std::string samePathKey(const std::string& path) { return path; }

// A rename onto a link would replace the link and leave the file behind it untouched, so the final
// name is needed. A dangling link gives its missing target; a circle of links ends at the hop
// limit.
std::string writeTarget(const std::string& path) {
    std::string target = path;
    // Links are followed as the system follows them, up to its own limit of hops.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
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
        // If /a/l links to /b/d and the link /a/l/f holds "../x", the folder resolves to /b/d and
        // the target is /b/x, not /a/x. A folder that cannot be resolved is used as written.
        target = joinPath(ec ? dirName(target) : folder.string(), next.string());
    }
    return target;
}

// Leaves path itself alone. An empty result means it cannot be replaced this way: it is no regular
// file, or stat failed for a reason other than a missing name.
Result<std::optional<BesideFile>> createBeside(const std::string& path, unsigned mode) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists ? !S_ISREG(st.st_mode) : errno != ENOENT) return std::nullopt;
    // Replacing needs no right to write the file itself; the write it stands for does.
    if (exists && ::access(path.c_str(), W_OK) != 0) return std::unexpected(systemError("open", path, errno));
    BesideFile beside{nullptr, besideName(path)};
    auto created = createNew(beside.path, static_cast<mode_t>(mode));
    if (!created) return std::unexpected(systemError("open", path, created.error()));
    beside.file = std::move(*created);
    // The umask cut the bits at creation, so the old file's are set again, with set-user-ID,
    // set-group-ID and sticky. This is best effort: a failure does not stop the write.
    if (exists) static_cast<void>(::fchmod(::fileno(beside.file.get()), st.st_mode & 07777));
    return beside;
}

// fsync covers only what has left the stream's own buffer, so flush the stream first.
Status syncFile(std::FILE* f, const std::string& path) {
    if (::fsync(::fileno(f)) != 0) return std::unexpected(systemError("write", path, errno));
    return {};
}

Status removeFile(const std::string& path) {
    std::error_code ec;
    // remove reports a missing name as false without an error; here that becomes an error too,
    // unlike in removeTree.
    if (!std::filesystem::remove(path, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return std::unexpected(systemError("remove", path, ec.value()));
    return {};
}

std::optional<std::array<char32_t, 256>> singleByteCodePage(unsigned) { return std::nullopt; }

void initConsole() {
    // A reader of standard output that has gone (`| head -1`) must not end the run: the
    // writes then fail with EPIPE, which the console ignores.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor a file-size limit (ulimit -f): the write past it fails with EFBIG and says so.
    std::signal(SIGXFSZ, SIG_IGN);
    // Unbuffered, so text on the two streams appears in the order written. setvbuf must come
    // before the first output.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

// ---- files that are never replaced, and locks that end with their process ----

Result<bool> moveIfFree(const std::string& from, const std::string& to) {
    // The kernel checks and moves in one step; a separate check would leave a gap in which another
    // process could take the name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    // A file system without the flag: a hard link fails on a taken name as well.
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            // For a moment both names stand for one file. If the old one cannot be removed, the
            // new one is taken back, so a failed move leaves the file where it was.
            if (::unlink(from.c_str()) == 0) return true;
            err = errno;
            ::unlink(to.c_str());
            return std::unexpected(systemError("rename", from + " " + to, err));
        }
        // The link's error replaces the first one, so the EEXIST test below serves both ways.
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
    // Device and inode together identify a file. lstat keeps a link put in its place from counting
    // as the same name.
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
    // Between the open and the flock, another process may lock the new file as abandoned and
    // remove it; both tests are needed to notice.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, path)) return std::nullopt;
    return std::optional<HeldLock>(std::move(lock));
}

// Takes only a lock file that already exists. Empty means it is gone or held; a symbolic link in
// its place is an error because of O_NOFOLLOW.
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
    // The holder may have removed the file and let go after the open above, which leaves a lock on
    // a file without a name.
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

// mkdir itself is the test, so of two processes asking at once just one gets true. False means
// anything has the name, not only a folder.
Result<bool> makeNewDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) return false;
    return std::unexpected(systemError("mkdir", path, errno));
}

Result<std::vector<std::string>> directoryEntries(const std::string& path) {
    std::error_code ec;
    std::vector<std::string> names;
    // increment(ec) reports errors where ++ would throw. An error midway discards the names
    // gathered so far; their order is unspecified.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return std::unexpected(systemError("list", path, ec.value()));
    return names;
}

Status removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return std::unexpected(systemError("remove", path, ec.value()));
    return {};
}

// Unlike isDirectory, says no to a link that leads to a folder.
bool isPlainDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<bool> removeEmptyDirectory(const std::string& path) {
    if (::rmdir(path.c_str()) == 0) return true;
    // POSIX lets rmdir report a folder with entries by either code.
    if (errno == ENOTEMPTY || errno == EEXIST) return false;
    return std::unexpected(systemError("remove", path, errno));
}

// canonical needs the whole path to exist; otherwise the absolute form is used, and failing that
// the path as given.
std::string resolvedPath(const std::string& path) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
    auto absolute = absolutePath(path);
    return absolute ? *absolute : path;
}

bool socketHasInput(std::uintptr_t socket) {
    // A zero timeout asks without waiting. poll also reports a hang-up or error unasked, so true
    // can mean that the next read finds the end.
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace util::platform
