#include "testkit/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// A fresh journal path in the temporary directory, and the files SQLite made of it removed
// when the run is over.
struct OwnJournal {
    std::string path;
    OwnJournal() {
        static std::atomic<unsigned> counter{0};
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/brisval-test-journal-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++) + ".sqlite3";
    }
    ~OwnJournal() {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
    }
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;
};

ProcessResult run(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::vector<std::string>& extraEnv, bool closedStdout) {
    ProcessResult result;
    if (argv.empty()) return result;
    Pipe out, err;
    if (!out.open() || !err.open()) return result;
    if (closedStdout) out.closeEnd(0);
    std::vector<std::string> args = argv;
    std::vector<std::string> extra = extraEnv;
    if (underLauncher() && argv[0].ends_with(".exe")) {
        args = {launcher(), argv[0]};
        for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(exePath(argv[i]));
        // wine finds its server under TMPDIR, so another TMPDIR would start another server
        // for each run; a Windows program takes its temporary directory from the wine prefix.
        std::erase_if(extra, [](const std::string& e) { return nameOf(e) == "TMPDIR"; });
    }
    // A run that names no journal gets an empty one of its own, removed after it: runs of
    // one test (and of the whole suite) must not see each other's jobs unless a test says so.
    std::optional<OwnJournal> ownJournal;
    if (std::none_of(extra.begin(), extra.end(), [](const std::string& e) { return nameOf(e) == "BRISVAL_JOURNAL"; })) {
        ownJournal.emplace();
        extra.push_back("BRISVAL_JOURNAL=" + exePath(ownJournal->path));
    }
    std::vector<std::string> env = mergedEnvironment(extra);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid < 0) {
        if (devNull >= 0) ::close(devNull);
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (devNull >= 0) ::dup2(devNull, 0);
        struct sigaction deflt {};
        deflt.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &deflt, nullptr);
        ::dup2(out.fd[1], 1);
        ::dup2(err.fd[1], 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    out.closeEnd(1);
    err.closeEnd(1);
    drain(out.fd[0], err.fd[0], result.out, result.err);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& extraEnv) {
    return run(argv, cwd, extraEnv, false);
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
