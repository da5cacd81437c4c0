// Windows side of files that are never replaced, and of locks that end with their process.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>


#include "util/platform.hpp"
#include "util/platform_windows_files.hpp"

namespace util::platform {

Result<bool> moveIfFree(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any taken name.
    if (::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), 0)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(systemError("rename", from + " " + to, errnoOf(error)));
}

void HeldLock::release() {
    if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

namespace {

// The lock is the open itself: a handle that shares nothing keeps every other open (and so
// every delete) of the file out until it is closed, which the system does for a killed process.
HANDLE openUnshared(const std::string& path, DWORD disposition) {
    return ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldLock heldLockOf(HANDLE h) { return HeldLock(reinterpret_cast<std::intptr_t>(h)); }

}  // namespace

Result<std::optional<HeldLock>> createHeldLock(const std::string& path) {
    const HANDLE h = openUnshared(path, CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) return std::optional<HeldLock>(heldLockOf(h));
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    return std::unexpected(systemError("open", path, errnoOf(error)));
}

Result<std::optional<HeldLock>> takeLock(const std::string& path) {
    const HANDLE h = openUnshared(path, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) return std::optional<HeldLock>(heldLockOf(h));
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return std::nullopt;
    return std::unexpected(systemError("open", path, errnoOf(error)));
}

Status removeHeldLock(HeldLock lock, const std::string& path) {
    // An open file cannot be deleted here. Nothing opens an existing lock file but a run that
    // removes abandoned ones, so one taking it between the close and the delete does no harm.
    lock = HeldLock();
    return removeFile(path);
}

}  // namespace util::platform
