// The language of a saved rendering in the journal, and a journal of the version before it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "cli/journal/journal.hpp"
#include "cli/journal/schema.hpp"
#include "testkit/scratch_dir.hpp"

namespace cli::journal {
namespace {

// A parent entry for the saved files, with just the fields a download needs and no input.
Job downloadJob() {
    Job job;
    job.id = "dl";
    job.kind = JobKind::downloadInvoices;
    job.startedAt = "2026-12-17T10:00:00+01:00";
    job.startedUnix = 1'797'498'000;
    job.env = "prod";
    job.keyId = "key-1";
    return job;
}

// The language is the last value given for a file. A PDF saved with "en" gives it back, and an XML
// file saved with an empty one reads back as empty, not as missing.
TEST(SavedFileLanguage, IsKeptWithTheFile) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->record(downloadJob()));
    ASSERT_TRUE(journal->saveFile("dl", {"K1", "/out", "a.pdf", "pdf", 10, "ff", "en"}));
    ASSERT_TRUE(journal->saveFile("dl", {"K2", "/out", "b.xml", "xml", 12, "ee", ""}));
    auto en = journal->savedFile("/out", "pdf", "K1");
    ASSERT_TRUE(en && *en);
    EXPECT_EQ((*en)->lang, "en");
    auto xml = journal->savedFile("/out", "xml", "K2");
    ASSERT_TRUE(xml && *xml);
    EXPECT_EQ((*xml)->lang, "");
}

// The files that a journal of the first version recorded read as of no language.
TEST(SavedFileLanguage, AnOlderJournalGainsTheColumn) {
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    {
        // Built with plain SQLite because Journal::open would bring the tables to the present
        // version at once. The saved_file row names no columns, so its eight values must match the
        // first schema step exactly; that step has to keep its form for this test to stand for an
        // old journal.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The first version's schema, and a file it recorded.
        const std::string v1 =
            std::string(schemaSteps()[0]) +
            "INSERT INTO job (id, kind, started_at, started_unix, env, key_id, state) VALUES "
            "('dl', 'download-invoices', '2026-12-17T10:00:00+01:00', 1797498000, 'prod', 'key-1', 'ended');"
            "INSERT INTO saved_file VALUES ('dl', 'K1', '/out', 'a.pdf', 'pdf', 10, 'ff', '2026-12-17T10:00:01+01:00');"
            "PRAGMA user_version=1;";
        EXPECT_EQ(sqlite3_exec(db, v1.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Closed before the journal opens the file, so that no second connection stands in the way
        // of the schema change.
        sqlite3_close(db);
    }
    auto journal = Journal::open(path);
    ASSERT_TRUE(journal) << journal.error().message();
    // The old row survives the upgrade with its file name, and its language reads as an empty
    // string.
    auto old = journal->savedFile("/out", "pdf", "K1");
    ASSERT_TRUE(old && *old);
    EXPECT_EQ((*old)->fileName, "a.pdf");
    EXPECT_EQ((*old)->lang, "");
    // Saves the same invoice, folder and format again, which shows that the added column can be
    // written and that the newer row is the one found.
    ASSERT_TRUE(journal->saveFile("dl", {"K1", "/out", "a-K1.pdf", "pdf", 11, "dd", "pl"}));
    auto latest = journal->savedFile("/out", "pdf", "K1");
    ASSERT_TRUE(latest && *latest);
    EXPECT_EQ((*latest)->lang, "pl");
}

}  // namespace
}  // namespace cli::journal
