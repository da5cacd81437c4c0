/*
 * Decides whether an upload may go out, given the journal's earlier jobs with the same bytes or
 * the same invoice keys. sentBefore is the one place of that rule: it returns the refusal line and
 * whether the earlier outcome is known. lookUpSentBefore only asks, while recordUnlessSentBefore
 * applies the rule inside the journal's own recording call and, when nothing refuses, picks an
 * earlier id to send under.
 */
#include "cli/jobs/send_guard.hpp"

#include <fmt/format.h>

#include "util/ascii.hpp"
#include "util/quote.hpp"

namespace cli {

namespace {

std::string acceptedPart(const journal::Job& job) {
    // One invoice is named by its KSeF number; otherwise the line counts, as in "3 of its 5
    // invoices were accepted".
    if (job.kind == journal::JobKind::uploadInvoice && job.invoices.size() == 1)
        return fmt::format("accepted, KSeF number {}", job.invoices.front().ksefNumber.value_or(""));
    return fmt::format("{} of its {} invoices were accepted", journal::acceptedCount(job), job.invoices.size());
}

std::string refusal(const journal::Job& job) {
    const std::string sent = fmt::format("this file was sent already under upload id {} on {}", job.id, job.startedAt);
    // Only an unknown outcome offers waiting under the old id, as there is still something to
    // learn from it.
    if (journal::outcomeOf(job) == journal::Outcome::unknown)
        return fmt::format("{} and its outcome is unknown; --upload-id {} waits for it, --resend sends the file again",
                           sent, job.id);
    return fmt::format("{} and {}; --resend sends it again", sent, acceptedPart(job));
}

std::string keyText(const journal::InvoiceKey& key) {
    return fmt::format("seller NIP {}, RodzajFaktury {} and P_2 {}", key.sellerNip, key.kind, util::quote(key.number));
}

// The earlier upload's invoice of key: the one invoice of an invoice upload, the batch's entry
// whose number the service reported as the key's; none when the outcome does not tell it.
const journal::InvoiceStatus* invoiceOf(const journal::KeyMatch& match) {
    const auto& invoices = match.job.invoices;
    // The number is not compared here: an upload of one invoice can only mean that one.
    if (match.job.kind == journal::JobKind::uploadInvoice) return invoices.size() == 1 ? &invoices.front() : nullptr;
    const journal::InvoiceStatus* found = nullptr;
    for (const auto& invoice : invoices) {
        // Only the reported number is trimmed, so " FV/7 " matches the key "FV/7"; a key with
        // blanks around its number would match nothing. Entries without a reported number are
        // passed over.
        if (!invoice.invoiceNumber || util::trimBlanks(*invoice.invoiceNumber) != match.key.number) continue;
        if (found) return nullptr;  // two of that number: which one is not told
        found = &invoice;
    }
    return found;
}

// Whether the earlier upload may hold the invoice of its key in KSeF.
bool mayHold(const journal::KeyMatch& match) {
    // An unknown outcome counts as holding the invoice, because sending it again could enter it
    // twice.
    switch (journal::outcomeOf(match.job)) {
        case journal::Outcome::accepted:
        case journal::Outcome::unknown: return true;
        case journal::Outcome::partAccepted: {
            const journal::InvoiceStatus* invoice = invoiceOf(match);
            // In a batch accepted in part, the invoice's own status decides: a refused one may be
            // sent again although its neighbours were accepted. When the entry cannot be told, the
            // answer is yes, so doubt leads to a refusal.
            return !invoice || journal::isAccepted(invoice->statusCode);
        }
        default: return false;
    }
}

std::string keyRefusal(const journal::KeyMatch& match) {
    const journal::Job& job = match.job;
    const std::string sent = fmt::format("the invoice with {} was sent already under upload id {} on {}",
                                         keyText(match.key), job.id, job.startedAt);
    if (journal::outcomeOf(job) == journal::Outcome::unknown)
        return fmt::format("{} and its outcome is unknown; --upload-id {} waits for it, --resend sends it again", sent,
                           job.id);
    const journal::InvoiceStatus* invoice = invoiceOf(match);
    const std::string number = invoice ? invoice->ksefNumber.value_or("") : std::string();
    // Without an entry or its KSeF number, the line leaves the number out instead of showing a
    // blank.
    if (number.empty()) return fmt::format("{} and accepted; --resend sends it again", sent);
    return fmt::format("{} and accepted, KSeF number {}; --resend sends it again", sent, number);
}

}  // namespace

std::optional<SentBefore> sentBefore(const std::vector<journal::Job>& sameBytes,
                                     const std::vector<journal::KeyMatch>& sameKey) {
    // Becomes the second field of SentBefore: false means that the earlier upload may yet turn out
    // either way.
    const auto known = [](const journal::Job& job) { return journal::outcomeOf(job) != journal::Outcome::unknown; };
    // Same bytes come before same keys, so a file sent again whole is refused as a file, not by
    // one of its invoices. The first job that blocks gives the line.
    for (const journal::Job& job : sameBytes) {
        switch (journal::outcomeOf(job)) {
            case journal::Outcome::accepted:
            // Accepted in part blocks the whole file, since the same bytes would carry the
            // accepted invoices again.
            case journal::Outcome::partAccepted:
            case journal::Outcome::unknown: return SentBefore{refusal(job), known(job)};
            // An earlier job with another outcome does not block, but the search goes on: a later
            // one in the list still may.
            default: break;
        }
    }
    for (const journal::KeyMatch& match : sameKey)
        if (mayHold(match)) return SentBefore{keyRefusal(match), known(match.job)};
    return std::nullopt;
}

util::Status checkKeysNotSentBefore(const std::vector<journal::KeyMatch>& earlier) {
    // The empty list leaves out the check by bytes, so the error can only be about a key.
    if (auto sent = sentBefore({}, earlier)) return util::failure(sent->line);
    return {};
}

util::Status checkNotSentBefore(const std::vector<journal::Job>& earlier) {
    if (auto sent = sentBefore(earlier, {})) return util::failure(sent->line);
    return {};
}

util::Result<std::optional<SentBefore>> lookUpSentBefore(journal::Journal& journal, const journal::Job& job,
                                                         const std::vector<journal::InvoiceKey>& keys) {
    // Nothing is recorded here, so the answer holds only for the moment of the look: an upload
    // recorded just after it goes unseen. A failed lookup is returned as an error, never as "not
    // sent before".
    auto sameBytes = journal.sameInput(job.env, job.keyId, job.inputSha256.value_or(""));
    if (!sameBytes) return std::unexpected(sameBytes.error());
    auto sameKey = journal.sameKeys(job.env, job.keyId, keys);
    if (!sameKey) return std::unexpected(sameKey.error());
    return sentBefore(*sameBytes, *sameKey);
}

std::optional<std::string> idToSendUnder(journal::JobKind kind, const std::vector<journal::Job>& sameBytes,
                                         const std::vector<journal::KeyMatch>& sameKey) {
    const auto notFound = [kind](const journal::Job& job) {
        // The kind must match as well, so an id is not carried over from a batch to a single
        // invoice or back.
        return job.kind == kind && job.state == journal::JobState::notFound;
    };
    // A job with the same bytes is preferred, and this is the only way a batch gets its old id
    // back.
    for (const journal::Job& job : sameBytes)
        if (notFound(job)) return job.id;
    // A batch's id stood for other invoices as well: only an invoice alone goes again under it.
    if (kind != journal::JobKind::uploadInvoice) return std::nullopt;
    for (const journal::KeyMatch& match : sameKey)
        if (notFound(match.job)) return match.job.id;
    return std::nullopt;
}

util::Result<std::string> recordUnlessSentBefore(journal::Journal& journal, const journal::Job& job,
                                                 const std::vector<journal::InvoiceKey>& keys) {
    // The callback has three answers: an error that carries the refusal, the id of an earlier job
    // to send under, or none when there is no such job. It holds job by reference, so it is meant
    // for use during this call only.
    return journal.recordUnless(job, keys,
                                [&job](const std::vector<journal::Job>& sameBytes,
                                       const std::vector<journal::KeyMatch>& sameKey)
                                    -> util::Result<std::optional<std::string>> {
                                    if (auto fresh = checkNotSentBefore(sameBytes); !fresh)
                                        return std::unexpected(fresh.error());
                                    if (auto fresh = checkKeysNotSentBefore(sameKey); !fresh)
                                        return std::unexpected(fresh.error());
                                    // Reached only when neither the bytes nor the keys gave a
                                    // refusal.
                                    return idToSendUnder(job.kind, sameBytes, sameKey);
                                });
}

}  // namespace cli
