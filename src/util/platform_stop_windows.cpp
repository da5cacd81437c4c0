// Windows side of a stop from outside: a console control handler. Ctrl+C, Ctrl+Break and the
// console closed remove the registered files and end the process, or, while a StopWatch lives,
// are handed to it; the process's end then waits for the watch to finish (the system gives a
// closed console a few seconds). The companies of a run for many are in a job object that ends
// them with the run however it ends (platform_process_windows.cpp).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <atomic>
#include <cwchar>

#include "util/platform_windows_text.hpp"
#include "util/stop_signals.hpp"

namespace util::platform {

namespace {

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 in use
    wchar_t path[1024];
};
std::array<Slot, 64> slots;

std::atomic<bool> watching{false};
std::function<void(int)> onStopOfWatch;
HANDLE watchEnded = nullptr;  // set once the watch is over

void removeRegistered() {
    for (Slot& slot : slots)
        if (slot.state.load() == 2) ::DeleteFileW(slot.path);
}

BOOL WINAPI onControl(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (watching.load()) {
        onStopOfWatch(closing ? 1 : 2);
        // A closed console ends the process once this returns: the run writes its report first.
        if (closing && watchEnded) ::WaitForSingleObject(watchEnded, 4500);
        return TRUE;
    }
    removeRegistered();
    return FALSE;  // the system's own handling ends the process
}

}  // namespace

void initStopHandling() { ::SetConsoleCtrlHandler(onControl, TRUE); }

void removeWhenStopped(const std::string& path) {
    const std::wstring wide = widen(path);
    if (wide.size() >= std::size(Slot{}.path)) return;
    for (Slot& slot : slots) {
        int free = 0;
        if (!slot.state.compare_exchange_strong(free, 1)) continue;
        std::wmemcpy(slot.path, wide.c_str(), wide.size() + 1);
        slot.state.store(2);
        return;
    }
}

void keepWhenStopped(const std::string& path) {
    const std::wstring wide = widen(path);
    for (Slot& slot : slots) {
        if (slot.state.load() != 2 || wide != slot.path) continue;
        slot.state.store(0);
        return;
    }
}

StopWatch::StopWatch(std::function<void(int)> onStop) {
    onStopOfWatch = std::move(onStop);
    watchEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    watching.store(true);
}

StopWatch::~StopWatch() {
    watching.store(false);
    if (watchEnded) ::SetEvent(watchEnded);
}

void stopWithParent(long) {}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
    // The system's block, which a started process inherits, and the C library's copy, which
    // environmentVariable reads.
    ::SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
    ::_wputenv_s(widen(name).c_str(), widen(value).c_str());
}

}  // namespace util::platform
