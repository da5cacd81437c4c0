#pragma once
// Clocks and resource figures shared by the benchmarks.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace bench {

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

}  // namespace bench
