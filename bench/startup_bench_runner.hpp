#pragma once
// Runs whole programs side by side: each as a child process, timed from fork to exit, with
// its own peak resident set. The two commands alternate so that neither always meets a warm
// or a cold cache first. Every run is one sample line (bench_common.hpp).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.hpp"

namespace bench {

// Runs each command `reps` times, alternating: a as "ours", b (when given) as "ref".
// Returns 0 when every run exited 0.
inline int compare(const std::string& benchmark, int reps, const std::vector<std::string>& a,
                   const std::vector<std::string>& b) {
    bool allOk = true;
    for (int i = 0; i < reps; ++i) {
        for (int which = 0; which < 2; ++which) {
            const bool ours = (i % 2 == 0) == (which == 0);
            if (!ours && b.empty()) continue;
            const ChildRun r = runChild(ours ? a : b);
            sample(benchmark, ours ? "ours" : "ref", "wall_ms", r.wallMs);
            sample(benchmark, ours ? "ours" : "ref", "peak_mib", r.peakMiB);
            if (r.status != 0) {
                std::fprintf(stderr, "%s: %s run exited %d\n", benchmark.c_str(), ours ? "our" : "the reference",
                             r.status);
                allOk = false;
            }
        }
    }
    return allOk ? 0 : 1;
}

// "compare BENCHMARK REPS a... [--vs-- b...]"; returns -1 when argv is not of that form.
inline int runnerMain(int argc, char** argv) {
    if (argc < 5 || std::string(argv[1]) != "compare") return -1;
    const std::string benchmark = argv[2];
    const int reps = std::atoi(argv[3]);
    std::vector<std::string> a, b;
    bool second = false;
    for (int i = 4; i < argc; ++i) {
        if (std::string(argv[i]) == "--vs--") second = true;
        else (second ? b : a).push_back(argv[i]);
    }
    return a.empty() ? -1 : compare(benchmark, reps, a, b);
}

}  // namespace bench
