// POSIX side of the console: unbuffered output that outlives a reader gone away, and a secret
// read at the terminal, whose echo is off while the line is typed and comes back however the
// reading ends, a signal included.
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "util/file.hpp"
#include "util/platform.hpp"

namespace util::platform {

namespace {

struct termios savedTerminal {};

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal as it was, then the signal's own ending.
void restoreAndRaise(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The terminal without echo for its lifetime, and the handlers that put it back on a signal.
class HiddenInput {
public:
    static Result<bool> hide(HiddenInput& input) {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return std::unexpected(systemError("read", "the console", errno));
        struct sigaction restoring {};
        restoring.sa_handler = restoreAndRaise;
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &restoring, &input.previous_[i]);
        input.active_ = true;
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;  // the line's end still shows, so the next output starts a line
        if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
            return std::unexpected(systemError("read", "the console", errno));
        return true;
    }
    HiddenInput() = default;
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    ~HiddenInput() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }

private:
    bool active_ = false;
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

}  // namespace

bool inputIsConsole() { return ::isatty(STDIN_FILENO) == 1; }

Result<std::string> readHiddenLine(std::string_view prompt) {
    static_cast<void>(::write(STDERR_FILENO, prompt.data(), prompt.size()));
    HiddenInput hidden;
    if (auto hid = HiddenInput::hide(hidden); !hid) return std::unexpected(hid.error());
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(systemError("read", "the console", errno));
        if (n == 0 || c == '\n') break;
        line += c;
    }
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

void initConsole() {
    // A reader of standard output that has gone (`| head -1`) must not end the run: the
    // writes then fail with EPIPE, which the console ignores.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor a file-size limit (ulimit -f): the write past it fails with EFBIG and says so.
    std::signal(SIGXFSZ, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace util::platform
