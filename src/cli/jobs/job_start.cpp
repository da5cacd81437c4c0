#include "cli/jobs/job_start.hpp"

namespace cli {

namespace {

// The service's answer that it has no job of this id.
bool unknownToService(const TryEnding& ending) { return ending.status == 404 && ending.errorRecord; }

// An answer that tells the job is in the service: any that came, save a 404 with the
// service's record and one worth trying again.
bool knownToService(const TryEnding& ending) {
    return !ending.lost && ending.status && !unknownToService(ending) && !retryReason(ending);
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
            const TryEnding ending = endingOf(c);
            if (knownToService(ending)) return {true, client::Taken::yes};
            if (!unknownToService(ending)) {
                out.accepted = std::unexpected(asked ? util::Error("no answer about the job") : asked.error());
                continue;
            }
        }
        out = {start(), c.LastRequestTaken()};
    }
    return out;
}

}  // namespace cli
