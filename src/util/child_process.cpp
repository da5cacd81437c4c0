// What a child run is on every platform: its moves, and the wait for a child still running at
// its end. The platform's side (platform_process_*.cpp) starts, reads, stops and waits.
#include <utility>

#include "util/child_process.hpp"

namespace util {

ChildProcess::ChildProcess(HandlesPtr handles) : handles_(std::move(handles)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// wait() gives the status at once for a child waited for already.
ChildProcess::~ChildProcess() {
    if (handles_) static_cast<void>(wait());
}

}  // namespace util
