/*
 * Turns the outcomes of a file's earlier uploads into leave to send it or a refusal that names the
 * upload in the way. The same check is handed to the journal as the condition for recording a new
 * job, so both ways in follow one rule.
 */
#include "cli/jobs/send_guard.hpp"

#include <fmt/format.h>

namespace cli {

namespace {

std::string acceptedPart(const journal::Job& job) {
    // Only an invoice upload with exactly one invoice has a single number to show; otherwise the
    // text counts, as in "3 of its 5 invoices were accepted".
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
    // Rejected and unsent jobs are passed over, so an older accepted upload still blocks the file
    // after a newer rejected one.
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

util::Status recordUnlessSentBefore(journal::Journal& journal, const journal::Job& job) {
    return journal.recordUnless(job, checkNotSentBefore);
}

}  // namespace cli
