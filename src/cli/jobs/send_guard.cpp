#include "cli/jobs/send_guard.hpp"

#include <fmt/format.h>

namespace cli {

namespace {

std::string acceptedPart(const journal::Job& job) {
    if (job.kind == journal::JobKind::uploadInvoice && job.invoices.size() == 1)
        return fmt::format("accepted, KSeF number {}", job.invoices.front().ksefNumber.value_or(""));
    return fmt::format("{} of its {} invoices were accepted", journal::acceptedCount(job), job.invoices.size());
}

std::string refusal(const journal::Job& job) {
    const std::string sent = fmt::format("this file was sent already under upload id {} on {}", job.id, job.startedAt);
    if (journal::outcomeOf(job) == journal::Outcome::unknown)
        return fmt::format("{} and its outcome is unknown; --upload-id {} waits for it, --resend sends the file again",
                           sent, job.id);
    return fmt::format("{} and {}; --resend sends it again", sent, acceptedPart(job));
}

}  // namespace

util::Status checkNotSentBefore(const std::vector<journal::Job>& earlier) {
    for (const journal::Job& job : earlier) {
        switch (journal::outcomeOf(job)) {
            case journal::Outcome::accepted:
            case journal::Outcome::partAccepted:
            case journal::Outcome::unknown: return util::failure(refusal(job));
            default: break;
        }
    }
    return {};
}

std::optional<std::string> idToSendUnder(journal::JobKind kind, const std::vector<journal::Job>& earlier) {
    for (const journal::Job& job : earlier)
        if (job.kind == kind && job.state == journal::JobState::notFound) return job.id;
    return std::nullopt;
}

util::Result<std::string> recordUnlessSentBefore(journal::Journal& journal, const journal::Job& job) {
    return journal.recordUnless(
        job, [&job](const std::vector<journal::Job>& earlier) -> util::Result<std::optional<std::string>> {
            if (auto fresh = checkNotSentBefore(earlier); !fresh) return std::unexpected(fresh.error());
            return idToSendUnder(job.kind, earlier);
        });
}

}  // namespace cli
