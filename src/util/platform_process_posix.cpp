// POSIX side of a child run of this program: posix_spawn of /proc/self/exe with pipes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "util/child_process.hpp"
#include "util/file.hpp"

// Runs this program again as a child with empty input and a pipe each for output and error.
// startSelf spawns it and leaves the read ends and the pid in Handles, which read, stop and wait
// share. read gives 0 at the end of a stream, and wait collects the exit status once and keeps it
// for later calls.
extern char** environ;

namespace util {

// Destruction closes the pipe ends only; it neither stops the child nor collects its status.
struct ChildProcess::Handles {
    pid_t pid = -1;
    int out = -1, err = -1;
    bool waited = false;
    int status = 0;
    ~Handles() {
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
    }
};

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    // Hands an end over, leaving -1 so that the destructor does not close it.
    int take(int end) { return std::exchange(fd[end], -1); }
};

std::string selfPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminator, so the length comes from n.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

Result<ChildProcess> ChildProcess::startSelf(const std::vector<std::string>& args) {
    const std::string self = selfPath();
    if (self.empty()) return std::unexpected(systemError("start", "/proc/self/exe", errno));
    Pipe out, err;
    // The child keeps only the copies made by dup2, which lack the close-on-exec flag; a child
    // started elsewhere inherits no end.
    if (::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0)
        return std::unexpected(systemError("start", self, errno));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    std::vector<std::string> words{self};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers go into words, which must not change until the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    auto handles = std::make_unique<Handles>();
    const int spawned = ::posix_spawn(&handles->pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno.
    if (spawned != 0) return std::unexpected(systemError("start", self, spawned));
    // The write ends stay behind and close on return; held open here, they would keep read from
    // ever reaching the end.
    handles->out = out.take(0);
    handles->err = err.take(0);
    return ChildProcess(HandlesPtr(handles.release(), dropHandles));
}

void ChildProcess::dropHandles(Handles* handles) noexcept { delete handles; }

Result<std::size_t> ChildProcess::read(Stream stream, char* buffer, std::size_t size) {
    const int fd = stream == output ? handles_->out : handles_->err;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(systemError("read", "a child run", errno));
    }
}

void ChildProcess::stop() {
    // Once waited for, the pid may belong to another process.
    if (!handles_->waited) ::kill(handles_->pid, SIGTERM);
}

Result<int> ChildProcess::wait() {
    if (handles_->waited) return handles_->status;
    int status = 0;
    while (::waitpid(handles_->pid, &status, 0) < 0)
        if (errno != EINTR) return std::unexpected(systemError("wait", "a child run", errno));
    handles_->waited = true;
    // Death by a signal is told as shells do: SIGTERM, 15, gives 143.
    handles_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return handles_->status;
}

}  // namespace util
