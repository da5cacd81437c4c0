#pragma once
// Waiting for an asynchronous job of the service. The program starts a job under its own
// identifier and then asks for the outcome under that identifier; while the job runs the
// service answers with an error whose code is 100 (started) or 150 (in progress).
//
//   auto outcome = waitForResult<client::BoxUploadInvoiceStatusResponse>(
//       options, [&] { return c.BoxUploadInvoiceStatus(uploadId); });
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "cli/common/options.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"

namespace cli {

// One question about the job: exactly one facade operation, yielding the outcome or an error.
template <class T>
using StatusPoll = std::function<util::Result<T>()>;

// The pause between polls; tests pass their own to count pauses instead of waiting.
using Pause = std::function<void(std::chrono::nanoseconds)>;
void sleepFor(std::chrono::nanoseconds interval);

// The progress line of a wait, before its dots.
inline constexpr std::string_view kWaitingLine = "Waiting for results..";

namespace detail {

// "Waiting for results.." on construction, one "." per poll, and the closing newline when
// the wait ends, whichever way it ends.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void dot();
};

// True when a failure of the facade is the service saying the job is not over yet.
bool jobNotFinished(const util::Error& error);
util::Error timeoutError();

}  // namespace detail

// Polls up to options.pollAttempts times. A not-finished answer is followed by a pause of
// options.pollInterval (the last one too); any other error, a transport failure included,
// ends the wait at once and is returned unchanged, as is the outcome. When every attempt
// was answered "not finished" the error is "timeout".
template <class T>
util::Result<T> waitForResult(const Options& options, const StatusPoll<T>& poll, const Pause& pause = sleepFor) {
    detail::ProgressLine line;
    for (std::int64_t attempt = 0; attempt < options.pollAttempts; ++attempt) {
        line.dot();
        util::Result<T> answer = poll();
        if (answer || !detail::jobNotFinished(answer.error())) return answer;
        pause(options.pollInterval);
    }
    return std::unexpected(detail::timeoutError());
}

}  // namespace cli
