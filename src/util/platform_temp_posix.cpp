// POSIX side of temporary files: the system's temporary directory, and new files in it.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "util/platform.hpp"
#include "util/platform_posix_files.hpp"

namespace util::platform {

Result<std::string> temporaryDirectory() {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return failure("temporary directory: " + ec.message());
    return dir.string();
}

Result<std::optional<FilePtr>> createPrivateFile(const std::string& path) {
    auto created = createNew(path, 0600);
    if (created) return std::optional<FilePtr>(std::move(*created));
    if (created.error() == EEXIST) return std::nullopt;
    return std::unexpected(systemError("open", path, created.error()));
}

}  // namespace util::platform
