// POSIX side of folders: making, listing, removing and resolving them, and the user's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "util/platform.hpp"

namespace util::platform {

// Builds the path up part by part: "/a/b" tries "/", "/a", then "/a/b". Folders already there keep
// their permissions, new ones get mode less the umask, and an empty path succeeds with nothing
// done.
Status makeDirectories(const std::string& path, unsigned mode) {
    std::error_code ec;
    const std::filesystem::path p(path);
    std::filesystem::path partial;
    for (const auto& part : p) {
        partial /= part;
        if (partial.empty() || std::filesystem::is_directory(partial, ec)) continue;
        // EEXIST is let through because another process may have made the folder since the check;
        // the test below tells that case from a file holding the name.
        if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return std::unexpected(systemError("mkdir", partial.string(), errno));
        if (!std::filesystem::is_directory(partial, ec))
            return std::unexpected(systemError("mkdir", partial.string(), ENOTDIR));
    }
    return {};
}

// Unlike the mode given to mkdir, chmod is not subject to the umask, so the result is exactly
// 0700.
Status makeFolderPrivate(const std::string& path) {
    if (::chmod(path.c_str(), 0700) != 0) return std::unexpected(systemError("chmod", path, errno));
    return {};
}

Result<std::string> userStateDirectory() {
    // A relative value is ignored and HOME is used instead: "/home/u" gives
    // "/home/u/.local/state". The folder is only named here, not created.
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

// Test and creation are one step, so of two processes racing for a name only one gets true. False
// means the name is taken, by a folder or anything else; a missing parent is an error.
Result<bool> makeNewDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) return false;
    return std::unexpected(systemError("mkdir", path, errno));
}

Result<std::vector<std::string>> directoryEntries(const std::string& path) {
    std::error_code ec;
    std::vector<std::string> names;
    // increment(ec) is used because ++ would throw. "." and ".." are left out by the iterator, and
    // the order of names is unspecified.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return std::unexpected(systemError("list", path, ec.value()));
    return names;
}

// Links inside are removed, not followed. A path that does not exist counts as success.
Status removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return std::unexpected(systemError("remove", path, ec.value()));
    return {};
}

// lstat makes a link to a folder answer false, where isDirectory answers true.
bool isPlainDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<bool> removeEmptyDirectory(const std::string& path) {
    if (::rmdir(path.c_str()) == 0) return true;
    // POSIX allows either code for a folder that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST) return false;
    return std::unexpected(systemError("remove", path, errno));
}

std::string resolvedPath(const std::string& path) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) return resolved.string();
    // canonical needs the whole path to exist; otherwise the absolute form serves, with its links
    // unresolved.
    auto absolute = absolutePath(path);
    return absolute ? *absolute : path;
}

}  // namespace util::platform
