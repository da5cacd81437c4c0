// The guard against sending one file twice, for every outcome an earlier upload of the same
// bytes can have: which let the file go, and the exact line of those that stop it.
#include "cli/jobs/send_guard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace cli {
namespace {

using journal::InvoiceStatus;
using journal::Job;
using journal::JobKind;
using journal::JobState;

// The other fields keep their defaults; in particular invoiceNumber stays unset, which the tests
// by key rely on to build a batch that does not tell its numbers.
InvoiceStatus invoice(std::int32_t code, std::string ksef = {}) {
    InvoiceStatus i;
    i.statusCode = code;
    // An empty ksef leaves ksefNumber without a value instead of storing an empty text, so
    // invoice(200) is an accepted invoice whose number is not known.
    if (!ksef.empty()) i.ksefNumber = std::move(ksef);
    return i;
}

// The id and the start are fixed because the expected lines below repeat them letter for letter; a
// change here has to be made in those texts too. Tests that need to tell two jobs apart overwrite
// the id afterwards.
Job earlier(JobKind kind, JobState state, std::vector<InvoiceStatus> invoices = {}) {
    Job job;
    job.id = "0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e";
    job.kind = kind;
    job.startedAt = "2026-12-17T10:00:00+01:00";
    job.state = state;
    job.invoices = std::move(invoices);
    return job;
}

TEST(SendGuard, EveryOutcomeOfAnEarlierUpload) {
    // The beginning that all refusals by bytes share. It ends in "and " so that each row adds just
    // its own outcome.
    const std::string sent =
        "this file was sent already under upload id 0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e on "
        "2026-12-17T10:00:00+01:00 and ";
    // The id comes twice in this line: once to name the earlier upload, and once inside the
    // --upload-id option that the user can copy.
    const std::string unknown = sent +
                                "its outcome is unknown; --upload-id 0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e waits "
                                "for it, --resend sends the file again";
    struct Row {
        const char* name;
        Job job;
        std::string refusal;  // empty: the file may go
    };
    // Fixes the kind, so that a row shows only what varies. Without a second argument the job has
    // no invoices, as for a state that comes before any outcome.
    const auto invoiceJob = [](JobState state, std::vector<InvoiceStatus> invoices = {}) {
        return earlier(JobKind::uploadInvoice, state, std::move(invoices));
    };
    const auto batchJob = [](JobState state, std::vector<InvoiceStatus> invoices = {}) {
        return earlier(JobKind::uploadBatch, state, std::move(invoices));
    };
    // Here 450 and 440 count as rejected, 200 as accepted, and 100, 150 and 0 as no outcome yet. A
    // batch lets the file go only when all its invoices are rejected. With 200 and 450 it is
    // stopped as "1 of its 2", but with 200 and 150 the whole batch is unknown, because one
    // invoice can still go either way. An ended batch without invoices is unknown as well: nothing
    // in it shows a rejection.
    const std::vector<Row> rows{
        {"never taken", invoiceJob(JobState::notTaken), ""},
        {"not found by the service", invoiceJob(JobState::notFound), ""},
        {"rejected", invoiceJob(JobState::ended, {invoice(450)}), ""},
        {"batch wholly rejected", batchJob(JobState::ended, {invoice(450), invoice(440)}), ""},
        {"still being sent", invoiceJob(JobState::sending), unknown},
        {"taken, no outcome", invoiceJob(JobState::taken), unknown},
        {"accepted", invoiceJob(JobState::ended, {invoice(200, "K-1")}),
         sent + "accepted, KSeF number K-1; --resend sends it again"},
        {"batch in part", batchJob(JobState::ended, {invoice(200), invoice(450)}),
         sent + "1 of its 2 invoices were accepted; --resend sends it again"},
        {"invoice started", invoiceJob(JobState::ended, {invoice(100)}), unknown},
        {"invoice in progress", invoiceJob(JobState::ended, {invoice(150)}), unknown},
        {"invoice without a status", invoiceJob(JobState::ended, {invoice(0)}), unknown},
        {"batch without invoices", batchJob(JobState::ended), unknown},
        {"batch accepted and in progress", batchJob(JobState::ended, {invoice(200), invoice(150)}), unknown},
    };
    for (const Row& row : rows) {
        // Each job is checked in a list of its own, so no row can be stopped by the job of
        // another.
        const auto checked = checkNotSentBefore({row.job});
        if (row.refusal.empty()) {
            // The message after << is evaluated only when the expectation fails, that is when
            // checked does hold an error, so error() is not called on a success.
            EXPECT_TRUE(checked) << row.name << ": " << checked.error().message();
        } else {
            // ASSERT, not EXPECT: the next line reads error(), which is there only if the check
            // refused. A failure here ends the test, and the rows after it do not run.
            ASSERT_FALSE(checked) << row.name;
            EXPECT_EQ(checked.error().message(), row.refusal) << row.name;
        }
    }
}

// The rejected job comes first and does not stop the file, so the check has to go on to the second
// job and name that one, not the head of the list.
TEST(SendGuard, TheFirstUploadThatStopsTheFileIsNamed) {
    Job rejected = earlier(JobKind::uploadInvoice, JobState::ended, {invoice(450)});
    Job accepted = earlier(JobKind::uploadInvoice, JobState::ended, {invoice(200, "K-2")});
    // Both jobs come from earlier() with the same id; without a new one the message could not show
    // which of them was named.
    accepted.id = "second";
    const auto checked = checkNotSentBefore({rejected, accepted});
    ASSERT_FALSE(checked);
    // The space after "second" makes the match end where the id ends, so a longer id that starts
    // the same way would not pass.
    EXPECT_NE(checked.error().message().find("under upload id second "), std::string::npos);
    EXPECT_TRUE(checkNotSentBefore({}));
}

// The id a file that the guard lets go is sent under: that of the newest earlier upload of the
// same kind that the service said it did not have, else a new one.
TEST(SendGuard, AFileGoesAgainUnderTheIdThatTheServiceSaidItDidNotHave) {
    const auto job = [](const char* id, JobKind kind, JobState state) {
        // An ended job gets one rejected invoice. With none, its outcome would be unknown, the
        // guard would hold the file, and the ASSERT_TRUE in the loop would fail before any id was
        // compared.
        Job j =
            earlier(kind, state, state == JobState::ended ? std::vector{invoice(450)} : std::vector<InvoiceStatus>{});
        j.id = id;
        return j;
    };
    struct Row {
        const char* name;
        std::vector<Job> earlier;  // newest first
        std::optional<std::string> id;
    };
    // Only notFound hands its id on; notTaken and a rejection lead to a new id. In "not found,
    // then rejected" the newer job "b" is passed over and the older "a" is still found, so the
    // search does not end at the newest job. A batch's id is not taken for an invoice, although
    // the bytes are the same.
    const std::vector<Row> rows{
        {"no earlier upload", {}, std::nullopt},
        {"refused by the service", {job("a", JobKind::uploadInvoice, JobState::notTaken)}, std::nullopt},
        {"rejected by KSeF", {job("a", JobKind::uploadInvoice, JobState::ended)}, std::nullopt},
        {"not found", {job("a", JobKind::uploadInvoice, JobState::notFound)}, "a"},
        {"not found, then rejected",
         {job("b", JobKind::uploadInvoice, JobState::ended), job("a", JobKind::uploadInvoice, JobState::notFound)},
         "a"},
        {"the newest of two not found",
         {job("b", JobKind::uploadInvoice, JobState::notFound), job("a", JobKind::uploadInvoice, JobState::notFound)},
         "b"},
        {"not found as a batch", {job("a", JobKind::uploadBatch, JobState::notFound)}, std::nullopt},
    };
    for (const Row& row : rows) {
        // An id is asked for only when the guard lets the file go, so each row must first pass the
        // guard with the same list.
        ASSERT_TRUE(checkNotSentBefore(row.earlier)) << row.name;
        // Both sides are compared as optionals: a row with nullopt passes only if no id at all
        // comes back, not if an empty one does.
        EXPECT_EQ(idToSendUnder(JobKind::uploadInvoice, row.earlier), row.id) << row.name;
    }
}

// An earlier upload that sent an invoice under the new upload's key: which let the invoice go
// (whatever its bytes), and the exact line of those that stop it.
TEST(SendGuard, EveryOutcomeOfAnEarlierUploadOfTheSameInvoice) {
    // The three parts appear in this order in the refusal: the seller's NIP, RodzajFaktury and
    // P_2. The last one is also what the invoiceNumber of a batch's invoices is compared with.
    const journal::InvoiceKey key{"5260250274", "VAT", "FV/12/2026"};
    const std::string sent =
        "the invoice with seller NIP 5260250274, RodzajFaktury VAT and P_2 \"FV/12/2026\" was sent already under "
        "upload id 0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e on 2026-12-17T10:00:00+01:00 and ";
    const std::string unknown =
        sent + "its outcome is unknown; --upload-id 0b5c3c9e-5f9f-4c1e-9d7a-3f0a2b1c4d5e waits for it, --resend "
               "sends it again";
    // Adds the number by which an invoice is found inside a batch. Uploads of a single invoice
    // below do without it, since their one invoice must be the one with the key.
    const auto numbered = [](std::int32_t code, std::string number, std::string ksef = {}) {
        InvoiceStatus i = invoice(code, std::move(ksef));
        i.invoiceNumber = std::move(number);
        return i;
    };
    struct Row {
        const char* name;
        Job job;
        std::string refusal;  // empty: the invoice may go
    };
    // In a batch the outcome of the invoice with the key decides, not that of the batch. Of
    // FV/11/2026 with K-1 and FV/12/2026 with K-2 the line names K-2, and if FV/12/2026 was
    // rejected the invoice may go although FV/11/2026 was accepted. When the number is absent or
    // there twice, the line says "accepted" without a KSeF number, as none can be tied to the key.
    // While any invoice of the batch is in progress, the answer is unknown, even if the one with
    // the key has 200.
    const std::vector<Row> rows{
        {"never taken", earlier(JobKind::uploadInvoice, JobState::notTaken), ""},
        {"not found by the service", earlier(JobKind::uploadInvoice, JobState::notFound), ""},
        {"rejected", earlier(JobKind::uploadInvoice, JobState::ended, {invoice(450)}), ""},
        {"still being sent", earlier(JobKind::uploadInvoice, JobState::sending), unknown},
        {"taken, no outcome", earlier(JobKind::uploadInvoice, JobState::taken), unknown},
        {"in progress", earlier(JobKind::uploadInvoice, JobState::ended, {invoice(150)}), unknown},
        {"accepted", earlier(JobKind::uploadInvoice, JobState::ended, {invoice(200, "K-1")}),
         sent + "accepted, KSeF number K-1; --resend sends it again"},
        {"in an accepted batch",
         earlier(JobKind::uploadBatch, JobState::ended,
                 {numbered(200, "FV/11/2026", "K-1"), numbered(200, "FV/12/2026", "K-2")}),
         sent + "accepted, KSeF number K-2; --resend sends it again"},
        {"accepted in a batch in part",
         earlier(JobKind::uploadBatch, JobState::ended,
                 {numbered(450, "FV/11/2026"), numbered(200, "FV/12/2026", "K-2")}),
         sent + "accepted, KSeF number K-2; --resend sends it again"},
        {"rejected in a batch in part",
         earlier(JobKind::uploadBatch, JobState::ended,
                 {numbered(200, "FV/11/2026", "K-1"), numbered(450, "FV/12/2026")}),
         ""},
        // A batch whose outcome does not tell which of its invoices had the key may hold it.
        {"a batch in part without the number",
         earlier(JobKind::uploadBatch, JobState::ended, {numbered(200, "FV/11/2026", "K-1"), invoice(450)}),
         sent + "accepted; --resend sends it again"},
        {"a batch in part with the number twice",
         earlier(JobKind::uploadBatch, JobState::ended,
                 {numbered(200, "FV/12/2026", "K-1"), numbered(450, "FV/12/2026")}),
         sent + "accepted; --resend sends it again"},
        {"a batch wholly rejected", earlier(JobKind::uploadBatch, JobState::ended, {invoice(450), invoice(440)}),
         ""},
        {"a batch still in progress",
         earlier(JobKind::uploadBatch, JobState::ended, {numbered(200, "FV/12/2026", "K-2"), invoice(150)}),
         unknown},
    };
    for (const Row& row : rows) {
        // The key is the same in every row, so the result depends on the state and the invoices of
        // the job alone.
        const auto checked = checkKeysNotSentBefore({journal::KeyMatch{row.job, key}});
        if (row.refusal.empty()) {
            EXPECT_TRUE(checked) << row.name << ": " << checked.error().message();
        } else {
            ASSERT_FALSE(checked) << row.name;
            EXPECT_EQ(checked.error().message(), row.refusal) << row.name;
        }
    }
    EXPECT_TRUE(checkKeysNotSentBefore({}));
}

// The counterpart by key of the test with two uploads of the same bytes: a rejected match is
// passed over and the next one is named.
TEST(SendGuard, TheFirstUploadThatHoldsTheInvoiceIsNamed) {
    const journal::InvoiceKey key{"5260250274", "KOR", "FV/1"};
    Job rejected = earlier(JobKind::uploadInvoice, JobState::ended, {invoice(450)});
    Job accepted = earlier(JobKind::uploadInvoice, JobState::ended, {invoice(200, "K-2")});
    accepted.id = "second";
    const auto checked = checkKeysNotSentBefore({{rejected, key}, {accepted, key}});
    ASSERT_FALSE(checked);
    // The whole line is compared, which also shows that the key's own values are printed (KOR and
    // FV/1 here) and that the id and KSeF number both come from the second job.
    EXPECT_EQ(checked.error().message(),
              "the invoice with seller NIP 5260250274, RodzajFaktury KOR and P_2 \"FV/1\" was sent already under "
              "upload id second on 2026-12-17T10:00:00+01:00 and accepted, KSeF number K-2; --resend sends it again");
}

// Another export of an invoice whose upload the service said it did not have goes under that
// upload's id, as the same file would: a service that took it after all refuses the id. Only
// an invoice alone takes the id of an invoice alone (a batch's id stands for other invoices too).
TEST(SendGuard, AnotherExportGoesUnderTheIdThatTheServiceSaidItDidNotHave) {
    const journal::InvoiceKey key{"5260250274", "VAT", "FV/1"};
    // Makes jobs without invoices, which suits the notFound and notTaken rows. An ended job made
    // this way would have an unknown outcome and be held by the guard.
    const auto job = [](const char* id, JobKind kind, JobState state) {
        Job j = earlier(kind, state);
        j.id = id;
        return j;
    };
    struct Row {
        const char* name;
        JobKind kind;                     // of the new upload
        std::vector<Job> sameBytes;       // newest first
        std::vector<Job> sameKey;         // newest first
        std::optional<std::string> id;
    };
    // A match by bytes goes before a match by key: with "b" in sameBytes and "a" in sameKey the id
    // is "b". By key, both the new upload and the earlier one must be single invoices; the last
    // three rows each break that on one side or on both, and get no id.
    const std::vector<Row> rows{
        {"no earlier upload", JobKind::uploadInvoice, {}, {}, std::nullopt},
        {"an export not found", JobKind::uploadInvoice, {}, {job("a", JobKind::uploadInvoice, JobState::notFound)},
         "a"},
        {"an export never taken", JobKind::uploadInvoice, {},
         {job("a", JobKind::uploadInvoice, JobState::notTaken)}, std::nullopt},
        {"the same bytes first", JobKind::uploadInvoice, {job("b", JobKind::uploadInvoice, JobState::notFound)},
         {job("a", JobKind::uploadInvoice, JobState::notFound)}, "b"},
        {"the newest export not found", JobKind::uploadInvoice, {},
         {job("b", JobKind::uploadInvoice, JobState::notFound), job("a", JobKind::uploadInvoice, JobState::notFound)},
         "b"},
        {"in a batch not found", JobKind::uploadInvoice, {}, {job("a", JobKind::uploadBatch, JobState::notFound)},
         std::nullopt},
        {"a batch, of an invoice not found", JobKind::uploadBatch, {},
         {job("a", JobKind::uploadInvoice, JobState::notFound)}, std::nullopt},
        {"a batch, of a batch not found", JobKind::uploadBatch, {},
         {job("a", JobKind::uploadBatch, JobState::notFound)}, std::nullopt},
    };
    for (const Row& row : rows) {
        std::vector<journal::KeyMatch> matches;
        // Keeps the order of sameKey, newest first, which decides the id when two exports were not
        // found.
        for (const Job& j : row.sameKey) matches.push_back({j, key});
        ASSERT_TRUE(checkKeysNotSentBefore(matches)) << row.name;
        EXPECT_EQ(idToSendUnder(row.kind, row.sameBytes, matches), row.id) << row.name;
    }
}

// What a folder's run tells of a file held before: the line of the first upload that holds it
// (by its bytes first, then by its key), and whether that upload is known as accepted.
TEST(SendGuard, WhatHoldsAFileAndWhetherItWasAccepted) {
    const journal::InvoiceKey key{"5260250274", "VAT", "FV/1"};
    Job accepted = earlier(JobKind::uploadInvoice, JobState::ended, {invoice(200, "K-1")});
    accepted.id = "accepted";
    // One of its two invoices was accepted, and that is enough for sentBefore to report the upload
    // as accepted.
    Job part = earlier(JobKind::uploadBatch, JobState::ended, {invoice(200, "K-1"), invoice(450)});
    part.id = "part";
    Job taken = earlier(JobKind::uploadInvoice, JobState::taken);
    taken.id = "taken";
    Job rejected = earlier(JobKind::uploadInvoice, JobState::ended, {invoice(450)});
    rejected.id = "rejected";
    struct Row {
        const char* name;
        std::vector<Job> sameBytes;
        std::vector<journal::KeyMatch> sameKey;
        std::optional<std::string> by;  // the id the line names; none: the file may go
        // Compared only in rows where by has a value; in the others there is no result to read it
        // from.
        bool accepted;
    };
    // The bytes decide first, even when the key knows more: with "taken" by bytes and "accepted"
    // by key the line names "taken", and accepted is false. A rejected upload of the bytes holds
    // nothing, so there the search goes on to the key.
    const std::vector<Row> rows{
        {"nothing before", {}, {}, std::nullopt, false},
        {"only rejected", {rejected}, {{rejected, key}}, std::nullopt, false},
        {"the same bytes accepted", {accepted}, {}, "accepted", true},
        {"the same bytes in part", {part}, {}, "part", true},
        {"the same bytes unknown", {taken}, {}, "taken", false},
        {"the key accepted", {}, {{accepted, key}}, "accepted", true},
        {"the key unknown", {}, {{taken, key}}, "taken", false},
        {"the bytes before the key", {taken}, {{accepted, key}}, "taken", false},
        {"a rejected upload of the bytes, the key accepted", {rejected}, {{accepted, key}}, "accepted", true},
    };
    for (const Row& row : rows) {
        const auto sent = sentBefore(row.sameBytes, row.sameKey);
        // Checks both directions, a file wrongly held and one wrongly let go. It must stop the
        // test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(sent.has_value(), row.by.has_value()) << row.name;
        if (!sent) continue;
        // The id "accepted" is also a word that the line uses for the outcome, so it is looked for
        // together with "upload id " before it and a space after it.
        EXPECT_NE(sent->line.find("upload id " + *row.by + " "), std::string::npos) << row.name << ": " << sent->line;
        EXPECT_EQ(sent->accepted, row.accepted) << row.name;
    }
}

}  // namespace
}  // namespace cli
