#include "cli/jobs/job_start.hpp"

namespace cli {

namespace {

// An answer that tells the job is in the service: any that came, save the service's own
// that it has none (client::noSuchJob) and one worth trying again.
bool knownToService(const client::BrisvalClient& c) {
    const TryEnding ending = endingOf(c);
    return !ending.lost && ending.status && !client::noSuchJob(c.LastCallEnding()) && !retryReason(ending);
}

}  // namespace

StartEnding startJob(const RetryPlan& plan, const client::BrisvalClient& c,
                     const std::function<util::Result<bool>()>& start, const std::function<util::Status()>& ask) {
    StartEnding out{start(), c.LastRequestTaken()};
    for (int tried = 1; out.taken != client::Taken::yes; ++tried) {
        const Decision next = decide(plan, tried, endingOf(c));
        if (next.kind == Decision::stop) return out;
        if (next.kind == Decision::tooLong) {
            out.accepted = std::unexpected(waitTooLong(out.accepted.error(), next.cause));
            return out;
        }
        announce(plan, next);
        // An answer that never came is never answered by a second start: first the question.
        if (out.taken == client::Taken::unknown) {
            const util::Status asked = ask();
            if (knownToService(c)) return {true, client::Taken::yes};
            if (!client::noSuchJob(c.LastCallEnding())) {
                out.accepted = std::unexpected(asked ? util::Error("no answer about the job") : asked.error());
                continue;
            }
        }
        out = {start(), c.LastRequestTaken()};
    }
    return out;
}

}  // namespace cli
