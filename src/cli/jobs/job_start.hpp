#pragma once
// The starting call of a job (an upload, a download order) and its retries. A start is sent
// again only when nothing of it can have been taken: when the service refused it before
// taking it (no connection, 429), or when the service, asked for the job under the same id
// after an answer that never came, says it does not know it (404 with its error record). When
// it knows the job, the start is done and the wait goes on as for any job.
#include <functional>

#include "cli/jobs/retry.hpp"
#include "client/brisval_client.hpp"
#include "client/taken.hpp"
#include "util/error.hpp"

namespace cli {

// How the start came out: the answer of the last starting call (the service's Result flag or
// its error, or the error of the last question about the job) and whether the job was taken.
struct StartEnding {
    util::Result<bool> accepted;
    client::Taken taken = client::Taken::unknown;
};

// A status question as startJob asks it: only whether it was answered matters.
template <class T>
util::Status question(const util::Result<T>& answer) {
    if (answer) return {};
    return std::unexpected(answer.error());
}

// Sends the starting request (start) and, with plan's retries, sends it again or asks for the
// job (ask: one status question under the job's id) as the endings allow.
StartEnding startJob(const RetryPlan& plan, const client::BrisvalClient& c,
                     const std::function<util::Result<bool>()>& start, const std::function<util::Status()>& ask);

}  // namespace cli
