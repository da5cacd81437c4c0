#include "util/file_ops.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace util {

namespace {

// Paths are UTF-8 on every platform; a plain std::string would be read in the Windows
// ANSI code page.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Error fsError(std::string_view op, std::string_view paths, const std::error_code& ec) {
    std::string reason = ec.message();
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return Error(std::string(op) + " " + std::string(paths) + ": " + reason);
}

}  // namespace

Status replaceFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec) return std::unexpected(fsError("rename", from + " " + to, ec));
    return {};
}

Status removeFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::remove(fsPath(path), ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return std::unexpected(fsError("remove", path, ec));
    return {};
}

}  // namespace util
