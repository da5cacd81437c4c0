/*
 * Turns the ending of a failed try into a decision, and the decision into a pause before the next
 * one. An EndingSource reads the client's record of its last call, retryReason sorts out the
 * endings worth another try, and decide adds the limit, the backoff and the service's own wait.
 * announce then shows, counts and reports the retry before it sleeps. The effects that vary
 * (pause, jitter, notice, counter) come through the plan.
 */
#include "cli/jobs/retry.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/jobs/run_report.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

double randomJitter() {
    // One engine per thread, seeded on its first draw: threads share no state here and need no
    // lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

RetryPlan retryPlan(const Options& options) {
    RetryPlan plan;
    plan.limit = options.retry.value_or(0);
    return plan;
}

Notice interrupting(std::string header) {
    return [header = std::move(header)](std::string_view line) {
        progress("\n");
        msg(line);
        progress(header);
        progress(".");
    };
}

TryEnding endingOf(const client::BrisvalClient& c) {
    // These values describe the client's latest call, so they must be read before the same client
    // makes another.
    const client::CallEnding& call = c.LastCallEnding();
    return {call.status, c.LastAnswerLost(), call.requestLeft, call.errorRecord, c.LastRetryAfter()};
}

EndingSource endingsOf(const client::BrisvalClient& c) {
    // The client is held by reference and read afresh at each call, so it must outlive the source.
    return [&c] { return endingOf(c); };
}

std::optional<std::string> retryReason(const TryEnding& ending) {
    // Looked at before the status: a lost answer is worth another try whatever status is set.
    if (ending.lost) return ending.requestLeft ? "Connection lost" : "No connection";
    if (!ending.status) return std::nullopt;
    const int status = *ending.status;
    switch (status) {
        case 408: return fmt::format("Request timed out ({})", status);
        case 429: return fmt::format("Service busy ({})", status);
        case 500: return fmt::format("Service error ({})", status);
        case 502: return fmt::format("Bad gateway ({})", status);
        case 503: return fmt::format("Service unavailable ({})", status);
        case 504: return fmt::format("Gateway timeout ({})", status);
        // Any other status, such as 400 or 501, would end the tries at once.
        default: return std::nullopt;
    }
}

std::chrono::nanoseconds backoff(int tried, double jitter) {
    using namespace std::chrono;
    constexpr int kDoublings = 6;  // 2^6 s passes the cap of 60 s
    const nanoseconds full =
        std::min<nanoseconds>(seconds(60), seconds(1) * (1LL << std::clamp(tried - 1, 0, kDoublings)));
    const double drawn = std::clamp(jitter, 0.0, 1.0);
    return full / 2 +
           duration_cast<nanoseconds>(duration<double, std::nano>(static_cast<double>(full.count()) / 2 * drawn));
}

Decision decide(const RetryPlan& plan, int tried, const TryEnding& ending) {
    // With a limit of 3, failed tries 1 to 3 may lead to another and the fourth stops.
    if (tried > plan.limit) return {};
    const auto reason = retryReason(ending);
    if (!reason) return {};
    Decision next;
    next.kind = Decision::again;
    // Exactly 3600 s is still waited out; 3601 s ends the run. Only kind and cause are set then.
    if (ending.retryAfter && *ending.retryAfter > kLongestWait) {
        next.kind = Decision::tooLong;
        next.cause = fmt::format(
            "the service asked to wait {} s before trying again, longer than the {} s a retry "
            "waits at most",
            ending.retryAfter->count(), kLongestWait.count());
        return next;
    }
    // A wait asked for never shortens the backoff: "Retry-After: 0" or a date gone by is no
    // licence to ask again at once.
    next.pause = std::max<std::chrono::nanoseconds>(backoff(tried, plan.jitter()),
                                                    ending.retryAfter.value_or(std::chrono::seconds(0)));
    // Rounded up, so a pause of 0.7 s is shown as 1 s, not 0 s.
    const auto shown = std::chrono::ceil<std::chrono::seconds>(next.pause);
    next.line = fmt::format("{}: retrying in {} s, try {} of {}", *reason, shown.count(), tried + 1, plan.limit + 1);
    next.reason = *reason;
    next.status = ending.lost ? std::nullopt : ending.status;
    next.attempt = tried + 1;
    return next;
}

void announce(const RetryPlan& plan, const Decision& decision) {
    plan.notice(decision.line);
    plan.counted();
    if (RunReport* report = runReport()) {
        // Recorded before the pause, so that the time is when the wait begins.
        report->retried({util::formatRfc3339Micros(util::platform::now()), decision.reason, decision.status,
                         decision.attempt, plan.limit + 1,
                         std::chrono::duration_cast<std::chrono::milliseconds>(decision.pause).count()});
    }
    plan.pause(decision.pause);
}

util::Error waitTooLong(const util::Error& err, const std::string& cause) {
    return util::Error::withCause(err.message(), util::Error(cause));
}

}  // namespace cli
