// Windows side of folders: making, listing, removing and resolving them, and the user's own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"
#include "util/platform_windows_files.hpp"

namespace util::platform {

// The mode has no use here. Making the path absolute first gives the loop a volume to start after
// and lets messages name the full folder.
Status makeDirectories(const std::string& path, unsigned) {
    const auto absolute = absolutePath(path);
    if (!absolute) return std::unexpected(absolute.error());
    const std::string& p = *absolute;
    // Each folder below the volume's root in turn, the last one being path itself.
    const std::size_t root = volumeOf(p, PathRules::windows).size() + 1;
    // For "C:\a\b" the volume "C:" has size 2, so i starts at 3, past the root's backslash; the
    // cuts fall at 4 and 6, giving "C:\a" and "C:\a\b". Running to i == p.size() takes in the last
    // part, which has no backslash after it.
    for (std::size_t i = root; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '\\') continue;
        const std::string partial = p.substr(0, i);
        // A device ("NUL") is never a folder, and Windows would open the device, not create one.
        if (windowsDeviceName(baseName(partial, PathRules::windows)))
            return std::unexpected(systemError("mkdir", partial, ENOTDIR));
        if (isDirectory(partial)) continue;
        // The name may have been taken since the check, by a folder from another process, which is
        // fine, or by a file, which the next test reports as ENOTDIR.
        if (!::CreateDirectoryW(widePath(partial).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return std::unexpected(systemError("mkdir", partial, errnoOf(::GetLastError())));
        if (!isDirectory(partial)) return std::unexpected(systemError("mkdir", partial, ENOTDIR));
    }
    return {};
}

// There are no mode bits to set: folders are created here with null security attributes and so
// take their access rights from the parent.
Status makeFolderPrivate(const std::string&) { return {}; }

Result<std::string> userStateDirectory() {
    // LOCALAPPDATA stays on this machine, while the APPDATA used for configuration can follow the
    // user to others.
    const auto local = environmentVariable("LOCALAPPDATA");
    if (!local || local->empty()) return failure("state directory: LOCALAPPDATA is not set");
    return *local;
}

Result<std::string> userConfigDirectory() {
    const auto roaming = environmentVariable("APPDATA");
    if (!roaming || roaming->empty()) return failure("configuration directory: APPDATA is not set");
    return *roaming;
}

// Creation itself is the test, so only one of several processes gets true for a name. False also
// covers a file of that name.
Result<bool> makeNewDirectory(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) {
        // Hidden as a dot hides it elsewhere; a folder that shows is no failure.
        if (baseName(path, PathRules::windows).starts_with('.'))
            ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN);
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(systemError("mkdir", path, errnoOf(error)));
}

namespace {

// A search handle must be closed with FindClose, not CloseHandle, and the default deleter of
// unique_ptr would call delete on it.
struct FindCloser {
    void operator()(HANDLE h) const noexcept { ::FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

}  // namespace

// Returns bare names, folders and hidden entries included, in the order the file system gives
// them.
Result<std::vector<std::string>> directoryEntries(const std::string& path) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = widePath(path) + L"\\*";
    const HANDLE first = ::FindFirstFileW(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return std::unexpected(systemError("list", path, errnoOf(::GetLastError())));
    // Wrapped only after the check: INVALID_HANDLE_VALUE is not null, so the deleter would run on
    // it.
    const FindHandle find(first);
    std::vector<std::string> names;
    // FindFirstFileW has already filled in the first entry, hence the test at the end of the loop.
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(found.cFileName));
    } while (::FindNextFileW(find.get(), &found));
    // FindNextFileW returns false both at the end and on failure, and only the last error tells
    // them apart. It has to be read before another API call can change it; on failure the names
    // gathered so far are dropped.
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        return std::unexpected(systemError("list", path, errnoOf(::GetLastError())));
    return names;
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. The first failure ends
// the whole removal, and what was deleted by then stays deleted. A missing path is an error.
Status removeTree(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(systemError("remove", path, errnoOf(::GetLastError())));
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link to a folder is removed as a link: what it points at is not ours.
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        auto names = directoryEntries(path);
        if (!names) return std::unexpected(names.error());
        for (const auto& name : *names)
            if (auto removed = removeTree(path + "\\" + name); !removed) return removed;
    }
    // A link to a folder carries the directory attribute too, so it goes through RemoveDirectoryW,
    // which removes the link and leaves its target alone.
    const bool done = folder ? ::RemoveDirectoryW(widePath(path).c_str()) : ::DeleteFileW(widePath(path).c_str());
    if (!done) return std::unexpected(systemError("remove", path, errnoOf(::GetLastError())));
    return {};
}

// Links and junctions to folders are reparse points and answer false, though isDirectory accepts
// them.
bool isPlainDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// False means the folder still has entries and was left as it is; a missing folder is an error.
Result<bool> removeEmptyDirectory(const std::string& path) {
    if (::RemoveDirectoryW(widePath(path).c_str())) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_DIR_NOT_EMPTY) return false;
    return std::unexpected(systemError("remove", path, errnoOf(error)));
}

std::string resolvedPath(const std::string& path) {
    const auto absolute = absolutePath(path);
    // Used when the path cannot be opened, for instance because it does not exist: absolute and
    // trimmed, but with links unresolved.
    const std::string fallback = absolute ? trimWindowsParts(*absolute) : path;
    const auto resolved = finalPathOf(widePath(path));
    if (!resolved) return fallback;
    // The UNC prefix has to be tested first, as the shorter one matches it too. Cutting 8
    // characters from "\\?\UNC\server\share" and putting "\\" in front gives "\\server\share";
    // cutting 4 from "\\?\C:\a" gives "C:\a".
    std::string out = *resolved;
    // The plain form of the "\\?\" path that the system hands back.
    if (out.starts_with("\\\\?\\UNC\\")) return "\\\\" + out.substr(8);
    if (out.starts_with("\\\\?\\")) return out.substr(4);
    return out;
}

}  // namespace util::platform
