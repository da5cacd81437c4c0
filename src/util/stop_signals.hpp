#pragma once
// A stop asked for from outside the run: SIGINT, SIGTERM or SIGHUP (on Windows Ctrl+C, Ctrl+Break
// and the console closed). The run's temporary files go with it, and a run for many companies
// stops its companies' runs first (a StopWatch). The build chooses the side (platform_stop_*.cpp).
#include <functional>
#include <string>

namespace util::platform {

// Installs the handling, once, at the start of the program: a stop removes the files registered
// below and then ends the process as the signal would have (a signal ignored when the program
// started, as under nohup, stays ignored).
void initStopHandling();

// A file that goes when the process is stopped, until keepWhenStopped names it again (its owner
// removes it itself). Up to 64 files at once; more are left to their owners.
void removeWhenStopped(const std::string& path);
void keepWhenStopped(const std::string& path);

// While a StopWatch lives, a stop does not end the process: onStop gets the signal's number (2
// for Ctrl+C and Ctrl+Break, 1 for the console closed) on a thread of its own, and the run ends
// itself. One at a time.
class StopWatch {
public:
    explicit StopWatch(std::function<void(int)> onStop);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;
};

// For the run of one company of a run for many, started by the process parentId: it ends when
// that process ends, however that ends (on Windows its job object does that).
void stopWithParent(long parentId);

// Sets a variable of this process's environment, which the processes it starts inherit.
void setEnvironmentVariable(const std::string& name, const std::string& value);

}  // namespace util::platform
