#pragma once
// Trying a request again (--retry N) when that is safe: the request only asks (a status, a
// page, a rendering, a result) and its try went without an answer or was answered 408, 429 or
// 5xx. The pause grows from 1 s (doubling, with jitter, at most 60 s), and is longer when the
// service names a longer wait of its own (Retry-After on 429 and 503), which is kept up to an
// hour (a client that keeps going over KSeF's limits is blocked for tens of minutes); a longer
// one ends the run. Every pause is shown first, e.g. "Service busy (429): retrying in 30 s, try 2
// of 4".
//
//   auto page = retrying(plan, endingsOf(c), [&] { return c.KsefInvoiceMetadata(request); });
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/common/console.hpp"
#include "cli/common/options.hpp"
#include "cli/jobs/wait_for_result.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"

namespace cli {

// The longest wait asked for by the service that a retry keeps to.
inline constexpr std::chrono::seconds kLongestWait{3600};

// Shows the line of a retry before its pause.
using Notice = std::function<void(std::string_view line)>;
// A number drawn uniformly from [0, 1), for the jitter of the pauses.
using Jitter = std::function<double()>;
double randomJitter();

struct RetryPlan {
    int limit = 0;  // tries after the first; 0 tries nothing again
    Pause pause = sleepFor;
    Jitter jitter = randomJitter;
    Notice notice = [](std::string_view line) { msg(line); };
    std::function<void()> counted = [] {};  // told of every retry (a job's count in the journal)
};
RetryPlan retryPlan(const Options& options);
// The notice for a retry while a progress line of dots is open after header: the line of
// dots ends, the retry's line follows, and header starts again with the dot of the next try.
Notice interrupting(std::string header);

// How one try ended, as far as trying again goes.
struct TryEnding {
    std::optional<int> status;  // of an answer that came whole
    bool lost = false;          // no answer: no connection, or the answer lost, stalled or cut short
    bool requestLeft = false;   // some of the request may have reached the service
    bool errorRecord = false;   // the answer was the service's error record
    std::optional<std::chrono::seconds> retryAfter;
};
TryEnding endingOf(const client::BrisvalClient& c);
using EndingSource = std::function<TryEnding()>;
EndingSource endingsOf(const client::BrisvalClient& c);

// The words of the retry line for an ending worth trying again, none for another.
std::optional<std::string> retryReason(const TryEnding& ending);
// The pause before try number tried + 1: 2^(tried-1) s, at most 60 s, of which the upper half
// is drawn (jitter in [0, 1)).
std::chrono::nanoseconds backoff(int tried, double jitter);

// What follows a failed try number `tried`.
struct Decision {
    enum Kind { stop, again, tooLong } kind = stop;
    std::chrono::nanoseconds pause{};
    std::string line;   // again: shown before the pause
    std::string cause;  // tooLong: why the run ends
    // again: the words of the line, the answer's status (none: no answer) and the try that follows.
    std::string reason;
    std::optional<int> status;
    int attempt = 0;
};
Decision decide(const RetryPlan& plan, int tried, const TryEnding& ending);
// Shows the line, counts the retry (the run's report keeps it too) and pauses.
void announce(const RetryPlan& plan, const Decision& decision);
// err, explained by a wait too long to keep to.
util::Error waitTooLong(const util::Error& err, const std::string& cause);

// Calls call until it succeeds, its failure is not worth another try, or the tries run out;
// the last answer is returned. ending tells how the last call ended.
template <class Call>
auto retrying(const RetryPlan& plan, const EndingSource& ending, Call call) -> decltype(call()) {
    for (int tried = 1;; ++tried) {
        auto answer = call();
        if (answer) return answer;
        const Decision next = decide(plan, tried, ending());
        if (next.kind == Decision::stop) return answer;
        if (next.kind == Decision::tooLong) return std::unexpected(waitTooLong(answer.error(), next.cause));
        announce(plan, next);
    }
}

}  // namespace cli
