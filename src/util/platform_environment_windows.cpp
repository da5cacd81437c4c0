// Windows side of the system the program runs on: its names, the working directory, the
// process, the environment and the arguments (UTF-16 there, UTF-8 here).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"
#include "util/platform_windows_files.hpp"

namespace util::platform {

std::string_view osName() { return "windows"; }
std::string_view archName() { return "amd64"; }
char pathSeparator() { return '\\'; }

PathRules pathRules() { return PathRules::windows; }

Result<std::string> workingDirectory(std::string_view drive) {
    // Read wide: the ANSI code page would lose the letters it lacks.
    const std::wstring wideDrive = widen(std::string(drive));
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = drive.empty() ? ::GetCurrentDirectoryW(size, buffer.data())
                                      : ::GetFullPathNameW(wideDrive.c_str(), size, buffer.data(), nullptr);
        if (n == 0) return failure(std::string("getwd: ") + std::strerror(errnoOf(::GetLastError())));
        const bool fits = n < size;
        buffer.resize(n);
        if (fits) break;
    }
    std::string out = narrow(buffer.c_str());
    // A long working directory may come in its "\\?\" form; the path rules read the plain one.
    if (out.starts_with("\\\\?\\UNC\\")) out = "\\\\" + out.substr(8);
    else if (out.starts_with("\\\\?\\") && volumeOf(out.substr(4), PathRules::windows).size() == 2) out = out.substr(4);
    return out;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

std::optional<std::string> environmentVariable(const std::string& name) {
    // The wide environment holds every character; the narrow one only the ANSI code page's.
    const wchar_t* value = ::_wgetenv(widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return narrow(value);
}

// Schannel checks certificates against Windows' own store.
CaCertificateLayout caCertificateLayout() { return {}; }

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    // argv holds the arguments in the ANSI code page, which loses characters; the wide command
    // line has them all.
    int count = 0;
    struct LocalFreer {
        void operator()(LPWSTR* p) const noexcept { ::LocalFree(p); }
    };
    const std::unique_ptr<LPWSTR, LocalFreer> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(narrow(wide.get()[i]));
    return out;
}

}  // namespace util::platform
