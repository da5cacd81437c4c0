// POSIX side of the system the program runs on: its names, the working directory, the
// process, the environment and the arguments.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "util/platform.hpp"

namespace util::platform {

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

long processId() { return static_cast<long>(::getpid()); }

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

std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace util::platform
