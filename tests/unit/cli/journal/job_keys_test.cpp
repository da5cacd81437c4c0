// The duplicate keys the journal keeps of an upload's invoices: found again by key for the same
// account only, dropped with the entry they belong to, and recorded by one of the processes that
// start with one invoice at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/journal/journal.hpp"
#include "testkit/scratch_dir.hpp"

namespace cli::journal {
namespace {

const InvoiceKey kKey{"5260250274", "VAT", "FV/1"};

Job upload(const std::string& id, const std::string& sha, const std::string& keyId = "key-1",
           const std::string& env = "prod") {
    Job job;
    job.id = id;
    job.kind = JobKind::uploadInvoice;
    job.startedAt = "2026-12-17T10:00:00+01:00";
    job.env = env;
    job.keyId = keyId;
    job.inputSha256 = sha;
    return job;
}

// The ids and keys of the matches, in their order.
std::vector<std::string> matched(Journal& journal, const std::vector<InvoiceKey>& keys,
                                 const std::string& keyId = "key-1") {
    auto found = journal.sameKeys("prod", keyId, keys);
    EXPECT_TRUE(found) << found.error().message();
    std::vector<std::string> out;
    if (found)
        for (const KeyMatch& m : *found) out.push_back(m.job.id + " " + m.key.number);
    return out;
}

Journal::InputCheck refuseSameKey() {
    return [](const std::vector<Job>&, const std::vector<KeyMatch>& sameKey) -> util::Result<std::optional<std::string>> {
        if (!sameKey.empty()) return std::unexpected(util::Error("holds " + sameKey.front().job.id));
        return std::nullopt;
    };
}

TEST(JobKeys, AnUploadIsFoundByTheKeysOfItsInvoicesForItsAccountOnly) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    const InvoiceKey other{"5260250274", "VAT", "FV/2"};
    ASSERT_TRUE(journal->recordUnless(upload("batch", "aa"), {kKey, other}, refuseSameKey()));
    ASSERT_TRUE(journal->recordUnless(upload("other key id", "bb", "key-2"), {kKey}, refuseSameKey()));
    ASSERT_TRUE(journal->recordUnless(upload("other env", "cc", "key-1", "test"), {kKey}, refuseSameKey()));
    ASSERT_TRUE(journal->recordUnless(upload("no invoice", "dd"), {}, refuseSameKey()));

    EXPECT_EQ(matched(*journal, {kKey}), std::vector<std::string>{"batch FV/1"});
    EXPECT_EQ(matched(*journal, {other, kKey}), (std::vector<std::string>{"batch FV/2", "batch FV/1"}));
    EXPECT_EQ(matched(*journal, {kKey}, "key-2"), std::vector<std::string>{"other key id FV/1"});
    // Each field of the key counts.
    EXPECT_EQ(matched(*journal, {{"5260250274", "KOR", "FV/1"}, {"1002058949", "VAT", "FV/1"},
                                 {"5260250274", "VAT", "fv/1"}}),
              std::vector<std::string>{});

    // Another file with an invoice of the batch is refused, and nothing of it recorded.
    auto refused = journal->recordUnless(upload("again", "ee"), {kKey}, refuseSameKey());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "holds batch");
    EXPECT_EQ(matched(*journal, {kKey}), std::vector<std::string>{"batch FV/1"});

    // With --resend the new upload is recorded with its keys all the same: newest first.
    ASSERT_TRUE(journal->record(upload("resent", "ee")));
    ASSERT_TRUE(journal->recordKeys("resent", {kKey}));
    EXPECT_EQ(matched(*journal, {kKey}), (std::vector<std::string>{"resent FV/1", "batch FV/1"}));
}

// An upload that goes under the id of an earlier one (which the service said it did not have)
// keeps the keys of its own invoices, not those of the entry it replaces.
TEST(JobKeys, AnUploadUnderAnEarlierIdReplacesItsKeys) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    ASSERT_TRUE(journal->recordUnless(upload("earlier", "aa"), {kKey}, refuseSameKey()));
    ASSERT_TRUE(journal->markNotFound("earlier", "Not found (code: 404)"));
    const InvoiceKey fixed{"5260250274", "VAT", "FV/1/A"};
    auto recorded = journal->recordUnless(
        upload("new", "aa"), {fixed},
        [](const std::vector<Job>& sameBytes, const std::vector<KeyMatch>&) -> util::Result<std::optional<std::string>> {
            return sameBytes.front().id;
        });
    ASSERT_TRUE(recorded) << recorded.error().message();
    EXPECT_EQ(*recorded, "earlier");
    EXPECT_EQ(matched(*journal, {kKey}), std::vector<std::string>{});
    EXPECT_EQ(matched(*journal, {fixed}), std::vector<std::string>{"earlier FV/1/A"});
}

// Processes that start at once with two exports of one invoice (other bytes, one key): exactly
// one of them records its job, every time.
TEST(JobKeys, OfProcessesRecordingOneInvoiceAtOnceExactlyOneRecords) {
    constexpr int kRounds = 6;
    constexpr int kProcesses = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        testkit::ScratchDir dir;
        const std::string path = dir / "j.sqlite3";
        ASSERT_TRUE(Journal::open(path));
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                auto journal = Journal::open(path);
                char byte;
                (void)!::read(gate[0], &byte, 1);  // returns when the parent closes the gate
                if (!journal) ::_exit(3);
                const std::string n = std::to_string(p);
                auto recorded = journal->recordUnless(upload("job-" + n, "export-" + n), {kKey}, refuseSameKey());
                if (recorded) ::_exit(0);
                ::_exit(recorded.error().message().starts_with("holds job-") ? 1 : 2);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int recorded = 0, refused = 0;
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            recorded += WEXITSTATUS(status) == 0;
            refused += WEXITSTATUS(status) == 1;
        }
        EXPECT_EQ(recorded, 1);
        EXPECT_EQ(refused, kProcesses - 1);
        auto journal = Journal::open(path);
        ASSERT_TRUE(journal);
        EXPECT_EQ(matched(*journal, {kKey}).size(), 1u);
    }
}

}  // namespace
}  // namespace cli::journal
