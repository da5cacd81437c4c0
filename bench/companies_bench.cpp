// Many companies in one run: one run of a command (the program with --profile all, a shell
// loop of single runs, or one company's run) as a child of this runner, timed from fork to
// exit like every whole-program run (bench_common.hpp), with what wait4 cannot tell: the peak
// resident set of the child alone and of each process under it, read from /proc while they
// run (wait4's peak is the largest of the whole tree), and how long after the start the local
// sandbox saw the first request.
//   companies_bench run BENCHMARK SIDE PORT cmd...
// PORT is the sandbox's: its request log is cleared before the run and read after it.
#include <dirent.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bench_common.hpp"
#include "util/timestamp.hpp"

namespace {

// VmHWM of a live process in MiB; nothing once it has ended.
std::optional<double> highWaterMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return std::nullopt;
}

// The parent of a process, from the field after "(comm)" in /proc/PID/stat.
std::optional<pid_t> parentOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size()) return std::nullopt;
    return static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
}

// Follows a process and those it starts (and theirs): the last high-water mark seen of each.
// Marks only rise, so the last one read, at most one tick before a process ends, is its peak.
class TreeWatch {
public:
    void start(pid_t top) {
        top_ = top;
        thread_ = std::thread([this] { loop(); });
    }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    double topPeak() const { return peaks_.contains(top_) ? peaks_.at(top_) : 0; }
    std::vector<double> descendantPeaks() const {
        std::vector<double> out;
        for (const auto& [pid, peak] : peaks_)
            if (pid != top_) out.push_back(peak);
        return out;
    }

private:
    static constexpr auto kTick = std::chrono::milliseconds(5);
    static constexpr int kTicksPerScan = 10;  // new processes are looked for every 50 ms

    void scan() {
        const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
        if (!proc) return;
        while (const dirent* entry = ::readdir(proc.get())) {
            const std::string name = entry->d_name;
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const auto parent = parentOf(name);
            if (parent && peaks_.contains(*parent)) peaks_.try_emplace(std::stoi(name), 0.0);
        }
    }
    void loop() {
        peaks_[top_] = 0;
        for (int tick = 0; !done_; ++tick) {
            if (tick % kTicksPerScan == 0) scan();
            for (auto& [pid, peak] : peaks_)
                if (auto hwm = highWaterMiB(pid)) peak = *hwm;
            std::this_thread::sleep_for(kTick);
        }
    }

    pid_t top_ = -1;
    std::atomic<bool> done_{false};
    std::map<pid_t, double> peaks_;
    std::thread thread_;
};

// The earliest request the sandbox logged, as milliseconds after start.
std::optional<double> firstRequestMs(httplib::Client& sandbox, std::chrono::system_clock::time_point start) {
    auto answer = sandbox.Get("/_sandbox/requests");
    if (!answer || answer->status != 200) return std::nullopt;
    const auto log = nlohmann::json::parse(answer->body, nullptr, false);
    std::optional<double> first;
    for (const auto& entry : log) {
        if (!entry.is_object() || !entry.contains("time")) continue;
        auto t = util::parseRfc3339(entry["time"].get<std::string>());
        if (!t) continue;
        const auto at =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(t->unixSeconds) + std::chrono::nanoseconds(t->nanos)));
        const double ms = std::chrono::duration<double, std::milli>(at - start).count();
        if (!first || ms < *first) first = ms;
    }
    return first;
}

int run(const std::string& benchmark, const char* side, int port, const std::vector<std::string>& command) {
    httplib::Client sandbox("127.0.0.1", port);
    if (auto cleared = sandbox.Delete("/_sandbox/requests"); !cleared || cleared->status != 200) {
        std::fprintf(stderr, "%s: no sandbox on 127.0.0.1:%d\n", benchmark.c_str(), port);
        return 2;
    }
    TreeWatch watch;
    std::chrono::system_clock::time_point start;
    const bench::ChildRun r = bench::runChild(command, [&](pid_t pid) {
        start = std::chrono::system_clock::now();
        watch.start(pid);
    });
    watch.stop();
    bench::sample(benchmark, side, "wall_ms", r.wallMs);
    bench::sample(benchmark, side, "cpu_ms", r.cpuSeconds * 1000.0);
    bench::sample(benchmark, side, "peak_mib", r.peakMiB);
    bench::sample(benchmark, side, "own_peak_mib", watch.topPeak());
    for (double peak : watch.descendantPeaks()) bench::sample(benchmark, side, "child_peak_mib", peak);
    if (auto first = firstRequestMs(sandbox, start)) bench::sample(benchmark, side, "first_request_ms", *first);
    if (r.status != 0) {
        std::fprintf(stderr, "%s: the run exited %d\n", benchmark.c_str(), r.status);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "run")
        return run(argv[2], argv[3], std::atoi(argv[4]), std::vector<std::string>(argv + 5, argv + argc));
    std::fprintf(stderr, "usage: companies_bench run BENCHMARK SIDE PORT cmd...\n");
    return 1;
}
