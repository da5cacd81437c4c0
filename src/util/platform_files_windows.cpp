// Windows side of reading, writing and replacing files. Paths are UTF-8 inside the program
// and UTF-16 at the Windows API.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>


#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"
#include "util/platform_windows_files.hpp"

namespace util::platform {

// The errno value closest to a Windows error code, so that messages read as on POSIX systems.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}

// A path as the wide API takes it: made absolute against the working directory and read as
// Windows reads it everywhere else (".." resolved, trailing dots and blanks of each part
// dropped: "C:\Faktury \a.xml" is "C:\Faktury\a.xml"; a last part that is a device name,
// "NUL" or "con.xml", is that device), then in the "\\?\" form that lifts the 260-character
// limit. That form makes the system take every name literally, so the reading is done here;
// a path given in that form already is taken as written.
std::wstring widePath(const std::string& path) {
    const auto absolute = absolutePath(path);
    if (!absolute) return widen(path);
    if (absolute->starts_with("\\\\?\\") || absolute->starts_with("\\\\.\\")) return widen(*absolute);
    const std::string p = trimWindowsParts(*absolute);
    const std::string last = baseName(p, PathRules::windows);
    if (const auto device = windowsDeviceName(last)) return L"\\\\.\\" + widen(std::string(*device));
    if (volumeOf(p, PathRules::windows).size() == 2) return L"\\\\?\\" + widen(p);
    if (p.starts_with("\\\\")) return L"\\\\?\\UNC\\" + widen(p.substr(2));
    return widen(p);
}

// Windows calls a directory opened as a file "access denied" and a path through a file "not
// found"; POSIX systems say "is a directory" and "not a directory", and so does the program
// on every platform.
int posixOpenError(const std::string& path, int err) {
    if (err == EACCES && isDirectory(path)) return EISDIR;
    if (err != ENOENT) return err;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        const DWORD attributes = ::GetFileAttributesW(widePath(path.substr(0, i)).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    }
    return err;
}

// Creates path as a new file, open for reading and writing; errno on failure.
std::expected<FilePtr, int> createNew(const std::string& path) {
    int fd = -1;
    const errno_t err =
        ::_wsopen_s(&fd, widePath(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                    _S_IREAD | _S_IWRITE);
    if (err != 0 || fd < 0) return std::unexpected(err != 0 ? err : errno);
    std::FILE* f = ::_wfdopen(fd, L"w+b");
    if (!f) {
        const int e = errno;
        ::_close(fd);
        ::_wremove(widePath(path).c_str());
        return std::unexpected(e);
    }
    return FilePtr(f);
}

// The path of the file or folder at wide as the system resolves it on opening (links, and any
// before them, followed), in its "\\?\" form; none when it cannot be opened.
std::optional<std::string> finalPathOf(const std::wstring& wide) {
    const HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring buffer(32768, L'\0');
    const DWORD n =
        ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    ::CloseHandle(h);
    if (n == 0 || n >= buffer.size()) return std::nullopt;
    buffer.resize(n);
    return narrow(buffer.c_str());
}

Result<FilePtr> openForRead(const std::string& path) {
    std::FILE* f = ::_wfopen(widePath(path).c_str(), L"rb");
    if (f) return FilePtr(f);
    const int err = errno;
    // A POSIX system opens a directory for reading and fails at the first read.
    if (isDirectory(path)) return std::unexpected(systemError("read", path, EISDIR));
    return std::unexpected(systemError("open", path, posixOpenError(path, err)));
}

Result<FilePtr> openForWrite(const std::string& path, unsigned, bool alsoForReading) {
    // Windows knows only the read-only attribute, and it is never set: unlike a POSIX mode it
    // also forbids deleting the file and replacing it by a rename, so a later run could not
    // replace the files an earlier one wrote. Every file is created writable.
    const int pmode = _S_IREAD | _S_IWRITE;
    int fd = -1;
    const errno_t err = ::_wsopen_s(
        &fd, widePath(path).c_str(),
        (alsoForReading ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, pmode);
    if (err != 0 || fd < 0)
        return std::unexpected(systemError("open", path, posixOpenError(path, err != 0 ? err : errno)));
    std::FILE* f = ::_wfdopen(fd, alsoForReading ? L"w+b" : L"wb");
    if (!f) {
        const int e = errno;
        ::_close(fd);
        return std::unexpected(systemError("open", path, e));
    }
    return FilePtr(f);
}

Result<std::uint64_t> filePosition(std::FILE* f) {
    const __int64 at = ::_ftelli64(f);
    if (at < 0) return failure(std::string("tell: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> regularFileSize(std::FILE* f) {
    struct _stat64 st {};
    if (::_fstat64(::_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

Status seekFile(std::FILE* f, std::uint64_t offset) {
    if (::_fseeki64(f, static_cast<__int64>(offset), SEEK_SET) != 0)
        return failure(std::string("seek: ") + std::strerror(errno));
    return {};
}

std::optional<std::string> networkFileSystemOf(const std::string& path) {
    // widePath gives "\\?\UNC\server\share\..." for a UNC path and "\\?\C:\..." for a drive.
    const std::wstring wide = widePath(path);
    const bool verbatim = wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\");
    if (wide.starts_with(L"\\\\?\\UNC\\") || (wide.starts_with(L"\\\\") && !verbatim)) return "a UNC path";
    const std::size_t drive = wide.starts_with(L"\\\\?\\") ? 4 : 0;
    if (wide.size() < drive + 2 || wide[drive + 1] != L':') return std::nullopt;
    const std::wstring root = wide.substr(drive, 2) + L"\\";
    if (::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) return "a network drive";
    return std::nullopt;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool pathExists(const std::string& path) {
    return ::GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRegularFile(const std::string& path) {
    // Opened for no access at all, a device or a pipe is told by its type without being read.
    const HANDLE h = ::CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(h);
    return regular;
}

std::string samePathKey(const std::string& path) {
    // The invariant upper case maps letter for letter, as the file system's own table does.
    std::wstring text = widen(path);
    if (text.empty()) return {};
    const int n = static_cast<int>(text.size());
    std::wstring upper(text.size(), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), n, upper.data(), n, nullptr, nullptr,
                        0) != n)
        return path;
    return narrow(upper.c_str());
}

std::string writeTarget(const std::string& path) {
    const std::wstring wide = widePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    return finalPathOf(wide).value_or(path);
}

Result<std::optional<BesideFile>> createBeside(const std::string& path, unsigned) {
    if (windowsDeviceName(baseName(path, PathRules::windows))) return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return std::unexpected(systemError("open", path, EACCES));
    BesideFile beside{nullptr, besideName(path)};
    auto created = createNew(beside.path);
    if (!created) return std::unexpected(systemError("open", path, posixOpenError(path, created.error())));
    beside.file = std::move(*created);
    return beside;
}

Status syncFile(std::FILE* f, const std::string& path) {
    if (::_commit(::_fileno(f)) != 0) return std::unexpected(systemError("write", path, errno));
    return {};
}

namespace {

// Windows refuses to replace a file that another process has open, or is replacing at that
// moment (a sharing violation, or "access denied" while the other's replace is under way):
// for the other run of this program that lasts a moment, so the replace is tried again for
// up to about two seconds before it fails.
constexpr DWORD kReplacePauses[] = {5, 10, 20, 40, 80, 100, 150, 200, 250, 250, 300, 300, 300};

bool mayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Whether another process has path open: an open that shares nothing is then refused.
bool heldOpenElsewhere(const std::wstring& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

Status replaceFile(const std::string& from, const std::string& to) {
    const std::wstring source = widePath(from), target = widePath(to);
    DWORD error = ERROR_SUCCESS;
    for (std::size_t attempt = 0;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
        error = ::GetLastError();
        if (!mayPass(error) || attempt == std::size(kReplacePauses)) break;
        ::Sleep(kReplacePauses[attempt]);
    }
    const Error failed = systemError("rename", from + " " + to, errnoOf(error));
    if (mayPass(error) && heldOpenElsewhere(target))
        return failure(failed.message() + ": another program holds " + to + " open; close it there and run again");
    return std::unexpected(failed);
}

Status removeFile(const std::string& path) {
    if (!::DeleteFileW(widePath(path).c_str()))
        return std::unexpected(systemError("remove", path, errnoOf(::GetLastError())));
    return {};
}

}  // namespace util::platform
