// Windows side of reading a secret at the console: its echo is off while the line is typed,
// and comes back however the reading ends, Ctrl+C included.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"

namespace util::platform {

namespace {

HANDLE consoleInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }

DWORD savedMode = 0;

BOOL WINAPI restoreOnBreak(DWORD) {
    ::SetConsoleMode(consoleInput(), savedMode);
    return FALSE;  // the run ends as it would have
}

// The console without echo for its lifetime.
class HiddenInput {
public:
    explicit HiddenInput(DWORD mode) : active_(::SetConsoleMode(consoleInput(), mode & ~ENABLE_ECHO_INPUT) != 0) {
        if (active_) ::SetConsoleCtrlHandler(restoreOnBreak, TRUE);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    ~HiddenInput() {
        if (!active_) return;
        ::SetConsoleMode(consoleInput(), savedMode);
        ::SetConsoleCtrlHandler(restoreOnBreak, FALSE);
    }
    bool active() const { return active_; }

private:
    bool active_;
};

}  // namespace

bool inputIsConsole() {
    DWORD mode = 0;
    return ::GetConsoleMode(consoleInput(), &mode) != 0;
}

Result<std::string> readHiddenLine(std::string_view prompt) {
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    if (!::GetConsoleMode(consoleInput(), &savedMode))
        return failure(fmt::format("read the console: Windows error {}", static_cast<unsigned long>(::GetLastError())));
    std::wstring line;
    {
        HiddenInput hidden(savedMode);
        if (!hidden.active())
            return failure(
                fmt::format("read the console: Windows error {}", static_cast<unsigned long>(::GetLastError())));
        for (;;) {
            wchar_t c = 0;
            DWORD read = 0;
            if (!::ReadConsoleW(consoleInput(), &c, 1, &read, nullptr))
                return failure(
                    fmt::format("read the console: Windows error {}", static_cast<unsigned long>(::GetLastError())));
            if (read == 0 || c == L'\n') break;
            if (c != L'\r') line += c;
        }
    }
    std::fputs("\n", stderr);  // the typed line's end did not show
    return narrow(line.c_str());
}

}  // namespace util::platform
