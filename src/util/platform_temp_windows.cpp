// Windows side of temporary files: the per-user temporary directory, and new files in it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>


#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"
#include "util/platform_windows_files.hpp"

namespace util::platform {

Result<std::string> temporaryDirectory() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    // On success n leaves out the terminator, so 261 characters and the null just fill the 262 of
    // buffer; a larger n is the size needed, with no path stored.
    if (n == 0 || n > MAX_PATH + 1) return failure("temporary directory: cannot be found");
    return narrow(buffer);
}

Result<std::optional<FilePtr>> createPrivateFile(const std::string& path) {
    auto created = createNew(path);
    if (created) return std::optional<FilePtr>(std::move(*created));
    // A name already taken comes back as a success holding no file, so a caller can tell it from a
    // real error.
    if (created.error() == EEXIST) return std::nullopt;
    return std::unexpected(systemError("open", path, created.error()));
}

}  // namespace util::platform
