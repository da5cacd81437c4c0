#pragma once
// Another run of this program as a child process, whose standard output and error come back
// through pipes: one company of a run for many, kept apart from the others (its own journal
// steps, guard, files and failures) as a run of its own would be. The build chooses the side
// (platform_process_*.cpp); what both sides share is in child_process.cpp.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace util {

class ChildProcess {
public:
    enum Stream { output = 1, error = 2 };

    // Starts this program's own executable with args (the words after the invocation name);
    // its standard input is empty (the null device), its output and error are pipes.
    static Result<ChildProcess> startSelf(const std::vector<std::string>& args);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Waits for a child that is still running.
    ~ChildProcess();

    // Reads what the child wrote to stream, waiting for it: 0 once the child closed it. Each
    // stream may be read by a thread of its own.
    Result<std::size_t> read(Stream stream, char* buffer, std::size_t size);
    // Waits for the child's end: its exit status; 128 + the signal's number when a signal ended it.
    Result<int> wait();
    // Asks a child that has not been waited for to stop (SIGTERM; on Windows it is ended, with
    // status 143 as SIGTERM gives elsewhere). From any thread, but never after wait().
    void stop();

    struct Handles;

private:
    // The platform's handles of one child, dropped by the platform's own deleter, so that what
    // is the same on every platform (child_process.cpp) never needs to know them.
    using HandlesPtr = std::unique_ptr<Handles, void (*)(Handles*)>;
    static void dropHandles(Handles* handles) noexcept;
    explicit ChildProcess(HandlesPtr handles);
    HandlesPtr handles_;
};

}  // namespace util
