#include "cli/jobs/wait_for_result.hpp"

#include <thread>

#include "cli/common/console.hpp"

namespace cli {

void sleepFor(std::chrono::nanoseconds interval) { std::this_thread::sleep_for(interval); }

namespace detail {

ProgressLine::ProgressLine() { progress(kWaitingLine); }
ProgressLine::~ProgressLine() { progress("\n"); }
void ProgressLine::dot() { progress("."); }

bool jobNotFinished(const util::Error& error) {
    // The service's codes for a job that has started (100) and one still running (150).
    constexpr std::int32_t kStarted = 100;
    constexpr std::int32_t kRunning = 150;
    const auto* record = error.as<client::Error>();
    return record && (record->Code == kStarted || record->Code == kRunning);
}

util::Error timeoutError() { return util::Error("timeout"); }

}  // namespace detail
}  // namespace cli
