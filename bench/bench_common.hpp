#pragma once
// Clocks, child processes and the sample lines that bench/report.py turns into the table.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// One measurement: "sample<TAB>benchmark<TAB>ours|ref<TAB>metric<TAB>value" on standard output.
inline void sample(const std::string& benchmark, const char* side, const char* metric, double value) {
    std::printf("sample\t%s\t%s\t%s\t%.6g\n", benchmark.c_str(), side, metric, value);
    std::fflush(stdout);
}

struct Sample {
    double wallSeconds;
    double cpuSeconds;
};

inline double cpuSecondsOf(const rusage& ru) {
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

inline double cpuSecondsNow() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return cpuSecondsOf(ru);
}

// Peak resident set of this process so far, in MiB.
inline double peakMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

template <class F>
Sample measure(F&& f) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpuSecondsNow();
    f();
    const double cpu1 = cpuSecondsNow();
    const auto wall1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(wall1 - wall0).count(), cpu1 - cpu0};
}

struct ChildRun {
    double wallMs = 0;
    double cpuSeconds = 0;  // user + system of the child alone
    double peakMiB = 0;     // the child's own peak resident set
    int status = -1;
};

// Runs a program (argv[0] is its path, or a name looked up in PATH) with its input and output
// on /dev/null, timed from fork to exit, with the child's own figures from wait4. started,
// when given, learns the child's pid right after the fork (a watcher of the running child).
inline ChildRun runChild(const std::vector<std::string>& argv, const std::function<void(pid_t)>& started = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ChildRun run;
    if (pid < 0) return run;
    if (started) started(pid);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = cpuSecondsOf(ru);
    run.peakMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace bench
