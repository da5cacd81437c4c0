#pragma once
// Runs whole programs side by side: each as a child process with its output thrown away,
// timed from fork to exit, with the child's own peak resident set (wait4). The two commands
// alternate so that neither always meets a warm or a cold cache first. Prints one markdown
// table row: medians, ratio, peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double wallMs = 0;
    long maxRssKiB = 0;
    int status = -1;
};

inline ChildRun runChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ChildRun run;
    if (pid < 0) return run;
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKiB = ru.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
    double medianMs = 0;
    long peakKiB = 0;
    bool allOk = true;
};

// Runs each command `reps` times, alternating; args "compare LABEL REPS cmdA... --vs-- cmdB...".
// Prints "| LABEL | A ms | B ms | A/B | A MiB | B MiB |" and returns 0 when every run exited 0.
inline int compare(const std::string& label, int reps, const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<double> wa, wb;
    Figures fa, fb;
    for (int i = 0; i < reps; ++i) {
        for (int which = 0; which < 2; ++which) {
            const bool first = (i % 2 == 0) == (which == 0);
            const ChildRun r = runChild(first ? a : b);
            auto& f = first ? fa : fb;
            (first ? wa : wb).push_back(r.wallMs);
            f.peakKiB = std::max(f.peakKiB, r.maxRssKiB);
            f.allOk = f.allOk && r.status == 0;
        }
    }
    fa.medianMs = median(wa);
    fb.medianMs = median(wb);
    std::printf("| %s | %.2f | %.2f | %.2f | %.1f | %.1f |%s\n", label.c_str(), fa.medianMs, fb.medianMs,
                fb.medianMs > 0 ? fa.medianMs / fb.medianMs : 0.0, static_cast<double>(fa.peakKiB) / 1024.0,
                static_cast<double>(fb.peakKiB) / 1024.0, fa.allOk && fb.allOk ? "" : " (a run failed)");
    return fa.allOk && fb.allOk ? 0 : 1;
}

// Runs one command `reps` times: "| LABEL | median ms | - | - | MiB | - |".
inline int alone(const std::string& label, int reps, const std::vector<std::string>& a) {
    std::vector<double> w;
    Figures f;
    for (int i = 0; i < reps; ++i) {
        const ChildRun r = runChild(a);
        w.push_back(r.wallMs);
        f.peakKiB = std::max(f.peakKiB, r.maxRssKiB);
        f.allOk = f.allOk && r.status == 0;
    }
    std::printf("| %s | %.2f | - | - | %.1f | - |%s\n", label.c_str(), median(w), static_cast<double>(f.peakKiB) / 1024.0,
                f.allOk ? "" : " (a run failed)");
    return f.allOk ? 0 : 1;
}

// The argument forms of compare and alone: "compare LABEL REPS a... --vs-- b..." and
// "alone LABEL REPS a...". Returns -1 when argv is neither.
inline int runnerMain(int argc, char** argv) {
    if (argc < 5) return -1;
    const std::string mode = argv[1];
    const std::string label = argv[2];
    const int reps = std::atoi(argv[3]);
    std::vector<std::string> a, b;
    bool second = false;
    for (int i = 4; i < argc; ++i) {
        if (std::string(argv[i]) == "--vs--") second = true;
        else (second ? b : a).push_back(argv[i]);
    }
    if (mode == "compare" && !a.empty() && !b.empty()) return compare(label, reps, a, b);
    if (mode == "alone" && !a.empty()) return alone(label, reps, a);
    return -1;
}

}  // namespace bench
