// Windows side of the console: UTF-8 output, bytes as written, and a secret read at the
// console, whose echo is off while the line is typed and comes back however the reading ends,
// Ctrl+C included.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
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

namespace {

// The console's output code page before the program switched it; 0 while nothing is to be
// put back. The console outlives the program: the programs that run in it after this one
// expect the code page that the user had.
UINT savedOutputCodePage = 0;

void restoreConsoleCodePage() {
    if (savedOutputCodePage != 0) ::SetConsoleOutputCP(savedOutputCodePage);
}

// Ctrl+C, Ctrl+Break, a closed window, logoff and shutdown end the process without its exit
// handlers; the code page goes back first, then the next handler (the system's) ends it.
BOOL WINAPI onConsoleEvent(DWORD) {
    restoreConsoleCodePage();
    return FALSE;
}

}  // namespace

void initConsole() {
    // The program writes UTF-8 bytes; the console shows them as such only with this code page.
    // Without a console (output to a file or a pipe) there is nothing to switch.
    const UINT previous = ::GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        savedOutputCodePage = previous;
        std::atexit(restoreConsoleCodePage);  // a return from main and every exit()
        ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    // Bytes go out as written: no CR before each LF, so that captured output is the same on
    // every platform (and the CSV's own CR LF stays CR LF).
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace util::platform
