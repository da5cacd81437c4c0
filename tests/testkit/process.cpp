#include "testkit/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

namespace testkit {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void closeEnd(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
};

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Read once: the environment of the test run does not change.
const std::string& launcher() {
    static const std::string value =
        environmentValue("BRISVAL_E2E_EXE_DIR").empty() ? "" : environmentValue("BRISVAL_E2E_LAUNCHER");
    return value;
}

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with extraEnv laid over it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& extra : extraEnv) replaced = replaced || nameOf(extra) == nameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (auto& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Reads both pipes until both are closed, so that neither child stream can fill up and block.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    int open = (outFd >= 0) + (errFd >= 0);  // poll skips a closed (-1) descriptor
    char buf[65536];
    while (open > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// A fresh name in the temporary directory: stem, this process, a count.
std::string freshTempPath(const char* stem) {
    static std::atomic<unsigned> counter{0};
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// A fresh journal path in the temporary directory, and the files SQLite made of it removed
// when the run is over.
struct OwnJournal {
    std::string path = freshTempPath("brisval-test-journal-") + ".sqlite3";
    OwnJournal() = default;
    ~OwnJournal() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
    }
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;
};

// A configuration folder of a run's own in the temporary directory (not made: the program
// makes it when it saves a profile), removed with everything in it when the run is over.
struct OwnConfig {
    std::string path = freshTempPath("brisval-test-config-");
    OwnConfig() = default;
    ~OwnConfig() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    OwnConfig(const OwnConfig&) = delete;
    OwnConfig& operator=(const OwnConfig&) = delete;
};

// The state folder of the test process's runs (where a run keeps the locks of its output
// places), one for the whole test process so that runs of one test meet each other's locks,
// and never the user's own.
const std::string& ownStateFolder() {
    static const OwnConfig state;
    return state.path;
}

bool names(const std::vector<std::string>& env, const char* name) {
    return std::any_of(env.begin(), env.end(), [name](const std::string& e) { return nameOf(e) == name; });
}

// What one run is given: its arguments as the launcher takes them, and its environment, with a
// journal and a configuration folder of its own, and the test process's state folder, unless
// the test names them (runs of one test,
// and of the whole suite, must not see each other's jobs or profiles unless a test says so).
struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::optional<OwnJournal> ownJournal;
    std::optional<OwnConfig> ownConfig;

    Launch(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) : args(argv) {
        std::vector<std::string> extra = extraEnv;
        if (underLauncher() && argv[0].ends_with(".exe")) {
            args = {launcher(), argv[0]};
            for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(exePath(argv[i]));
            // wine finds its server under TMPDIR, so another TMPDIR would start another server
            // for each run; a Windows program takes its temporary directory from the wine prefix.
            std::erase_if(extra, [](const std::string& e) { return nameOf(e) == "TMPDIR"; });
        }
        if (!names(extra, "BRISVAL_JOURNAL")) {
            ownJournal.emplace();
            extra.push_back("BRISVAL_JOURNAL=" + exePath(ownJournal->path));
        }
        if (!names(extra, "XDG_CONFIG_HOME")) {
            ownConfig.emplace();
            extra.push_back("XDG_CONFIG_HOME=" + ownConfig->path);
        }
        if (!names(extra, "XDG_STATE_HOME")) extra.push_back("XDG_STATE_HOME=" + ownStateFolder());
        env = mergedEnvironment(extra);
    }
};

// The exit status, and the child's peak resident set into peakKib.
int exitStatusOf(pid_t pid, long* peakKib = nullptr) {
    int wstatus = 0;
    struct rusage usage {};
    while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {}
    if (peakKib != nullptr) *peakKib = usage.ru_maxrss;
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

ProcessResult run(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::vector<std::string>& extraEnv, bool closedStdout,
                  const std::optional<std::string>& input = std::nullopt, const ChildLimits& limits = {}) {
    ProcessResult result;
    if (argv.empty()) return result;
    Pipe out, err, in;
    if (!out.open() || !err.open() || (input && !in.open())) return result;
    if (closedStdout) out.closeEnd(0);
    Launch launch(argv, extraEnv);
    std::vector<char*> argp = pointers(launch.args);
    std::vector<char*> envp = pointers(launch.env);
    const int devNull = input ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0) {
        if (devNull >= 0) ::close(devNull);
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (devNull >= 0) ::dup2(devNull, 0);
        if (input) ::dup2(in.fd[0], 0);
        struct sigaction deflt {};
        deflt.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &deflt, nullptr);
        if (limits.fileSize != 0) {
            const struct rlimit fileSize {limits.fileSize, limits.fileSize};
            if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ::_exit(125);
        }
        ::dup2(out.fd[1], 1);
        ::dup2(err.fd[1], 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    out.closeEnd(1);
    err.closeEnd(1);
    if (input) {
        // Small inputs only: the pipe holds them whole until the child reads.
        in.closeEnd(0);
        static_cast<void>(::write(in.fd[1], input->data(), input->size()));
        in.closeEnd(1);
    }
    drain(out.fd[0], err.fd[0], result.out, result.err);
    result.status = exitStatusOf(pid, &result.peakKib);
    return result;
}

// Reads the terminal's output into out until it holds want (or the child is gone); false then.
bool readUntil(int fd, std::string& out, const std::string& want) {
    char buf[4096];
    while (want.empty() || out.find(want) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30'000) <= 0) return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // EIO once the child has closed its side
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& extraEnv) {
    return run(argv, cwd, extraEnv, false);
}

ProcessResult runProcessLimited(const std::vector<std::string>& argv, const ChildLimits& limits,
                                const std::string& cwd, const std::vector<std::string>& extraEnv) {
    return run(argv, cwd, extraEnv, false, std::nullopt, limits);
}

ProcessResult runProcessWithInput(const std::vector<std::string>& argv, const std::string& input,
                                  const std::string& cwd, const std::vector<std::string>& extraEnv) {
    return run(argv, cwd, extraEnv, false, input);
}

ProcessResult runProcessOnTerminal(const std::vector<std::string>& argv, const std::string& prompt,
                                   const std::string& typed, const std::vector<std::string>& extraEnv) {
    ProcessResult result;
    if (argv.empty()) return result;
    Launch launch(argv, extraEnv);
    std::vector<char*> argp = pointers(launch.args);
    std::vector<char*> envp = pointers(launch.env);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return result;
    if (pid == 0) {
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    if (readUntil(terminal, result.out, prompt)) {
        const std::string line = typed + "\n";
        static_cast<void>(::write(terminal, line.data(), line.size()));
    }
    readUntil(terminal, result.out, {});
    ::close(terminal);
    result.status = exitStatusOf(pid);
    return result;
}

ProcessResult runProcessWithClosedStdout(const std::vector<std::string>& argv, const std::string& cwd,
                                         const std::vector<std::string>& extraEnv) {
    return run(argv, cwd, extraEnv, true);
}

bool underLauncher() { return !launcher().empty(); }

std::string exeName(const std::string& name) { return underLauncher() ? name + ".exe" : name; }

std::string exeDir() {
    const std::string named = environmentValue("BRISVAL_E2E_EXE_DIR");
    return named.empty() ? std::string(BRISVAL_BUILD_DIR) : named;
}

std::string buildPath(const std::string& name) { return exeDir() + "/" + exeName(name); }

std::string exePath(const std::string& path) {
    if (!underLauncher() || !path.starts_with('/')) return path;
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

}  // namespace testkit
