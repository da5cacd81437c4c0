// POSIX side of a stop from outside: handlers of SIGINT, SIGTERM and SIGHUP that remove the
// registered files and end the process by the same signal, or, while a StopWatch lives, hand
// the signal to its thread through a pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "util/stop_signals.hpp"

namespace util::platform {

namespace {

constexpr std::array kStopSignals{SIGINT, SIGTERM, SIGHUP};

// The files to remove, in slots a signal handler may read: 0 free, 1 being filled, 2 in use.
struct Slot {
    std::atomic<int> state{0};
    char path[4096];
};
std::array<Slot, 64> slots;

std::atomic<bool> watching{false};
int watchPipe[2] = {-1, -1};

void removeRegistered() {
    for (Slot& slot : slots)
        if (slot.state.load() == 2) ::unlink(slot.path);
}

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    if (watching.load()) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const auto n = ::write(watchPipe[1], &byte, 1);
        errno = saved;
        return;
    }
    removeRegistered();
    // Ended by the signal itself, once this handler returns: the status says which one.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved;
}

std::function<void(int)> onStopOfWatch;
std::thread watcher;

}  // namespace

void initStopHandling() {
    for (const int signal : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        action.sa_flags = SA_RESTART;
        ::sigemptyset(&action.sa_mask);
        for (const int other : kStopSignals) ::sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

void removeWhenStopped(const std::string& path) {
    if (path.size() >= sizeof(Slot::path)) return;
    for (Slot& slot : slots) {
        int free = 0;
        if (!slot.state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(2);
        return;
    }
}

void keepWhenStopped(const std::string& path) {
    for (Slot& slot : slots) {
        if (slot.state.load() != 2 || path != slot.path) continue;
        slot.state.store(0);
        return;
    }
}

StopWatch::StopWatch(std::function<void(int)> onStop) {
    if (::pipe2(watchPipe, O_CLOEXEC) != 0) return;
    onStopOfWatch = std::move(onStop);
    watcher = std::thread([] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(watchPipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || byte == 0) return;
            onStopOfWatch(byte);
        }
    });
    watching.store(true);
}

StopWatch::~StopWatch() {
    if (!watcher.joinable()) return;
    watching.store(false);
    const unsigned char end = 0;
    [[maybe_unused]] const auto n = ::write(watchPipe[1], &end, 1);
    watcher.join();
    for (int& fd : watchPipe) fd = (::close(fd), -1);
    onStopOfWatch = nullptr;
}

void stopWithParent(long parentId) {
    // The signal comes when the thread that started this process ends, which in a run for many
    // waits for it to its end: so, in effect, when the run for many ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (static_cast<long>(::getppid()) != parentId) ::raise(SIGTERM);
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace util::platform
