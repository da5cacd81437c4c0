// The table of a job's columns agrees with the journal's tables and with itself: every column it
// records is in the job table and every one there is in it, every member comes back as it was
// recorded, and each form of the history names each column once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "cli/journal/child_columns.hpp"
#include "cli/journal/history_forms.hpp"
#include "cli/journal/journal.hpp"
#include "cli/journal/schema.hpp"
#include "output/csv_format.hpp"
#include "testkit/scratch_dir.hpp"

namespace cli::journal {
namespace {

bool derived(const JobColumn& c) { return std::holds_alternative<DerivedValue>(c.field); }

std::set<std::string> namesOf(std::string_view JobColumn::*name) {
    std::set<std::string> names;
    for (const JobColumn& c : kJobColumns)
        if (!(c.*name).empty()) names.emplace(c.*name);
    return names;
}

std::set<std::string> tableColumns(const std::string& path, std::string_view table) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const std::string sql = fmt::format("SELECT name FROM pragma_table_info('{}')", table);
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return names;
}

TEST(JobColumns, RecordedColumnsAreTheJobTableAfterEveryStep) {
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    ASSERT_TRUE(Journal::open(path));
    const auto inTable = tableColumns(path, "job");
    EXPECT_FALSE(inTable.empty());
    EXPECT_EQ(namesOf(&JobColumn::column), inTable);
}

// A child table's columns are its rows and those the journal gives each child itself.
TEST(JobColumns, ChildColumnsAreTheirTablesAfterEveryStep) {
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    ASSERT_TRUE(Journal::open(path));
    const auto withGiven = [](const auto& columns, std::initializer_list<std::string_view> given) {
        std::set<std::string> names(given.begin(), given.end());
        for (std::string_view name : columnNames(columns)) EXPECT_TRUE(names.emplace(name).second) << name;
        return names;
    };
    EXPECT_EQ(withGiven(kInvoiceColumns, {"job_id", "ordinal"}), tableColumns(path, "job_invoice"));
    EXPECT_EQ(withGiven(kSavedFileColumns, {"job_id", "saved_at"}), tableColumns(path, "saved_file"));
}

// The journal a program opens is at the version of its last step, whichever step that is.
TEST(JobColumns, AJournalIsAtTheVersionOfItsLastStep) {
    testkit::ScratchDir dir;
    const std::string path = dir / "j.sqlite3";
    ASSERT_TRUE(Journal::open(path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(static_cast<std::size_t>(sqlite3_column_int64(st, 0)), schemaSteps().size());
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (std::string_view step : schemaSteps()) EXPECT_FALSE(step.empty());
}

// The history CSV's header is the table's CSV names in its order (their bytes are the history's
// own test's).
TEST(JobColumns, TheHistoryCsvHeaderIsTheTablesCsvNames) {
    std::string header;
    for (const JobColumn& c : kJobColumns)
        if (!c.csv.empty()) header += (header.empty() ? "" : ",") + std::string(c.csv);
    auto csv = historyCsv({}, output::kStandardCsv);
    ASSERT_TRUE(csv) << csv.error().message();
    EXPECT_EQ(*csv, header + "\r\n");
}

TEST(JobColumns, EachIsRecordedReadOrShownAndNamedOnceInEachPlace) {
    for (auto name : {&JobColumn::column, &JobColumn::csv, &JobColumn::json}) {
        std::size_t named = 0;
        for (const JobColumn& c : kJobColumns) named += !(c.*name).empty();
        EXPECT_EQ(namesOf(name).size(), named) << "a name given twice";
    }
    for (const JobColumn& c : kJobColumns) {
        const std::string which = fmt::format("{}/{}/{}", c.column, c.csv, c.json);
        if (derived(c)) {
            // A derived value is shown and never read: there is no member to read it into.
            EXPECT_TRUE(c.column.empty() && c.select.empty()) << which;
            EXPECT_FALSE(c.csv.empty() && c.json.empty()) << which;
        } else {
            // A member is read, from its column or a select; one shown is shown in both files.
            EXPECT_NE(c.column.empty(), c.select.empty()) << which;
            EXPECT_EQ(c.csv.empty(), c.json.empty()) << which;
        }
    }
}

std::string camelCase(std::string_view snake) {
    std::string out;
    for (std::size_t i = 0; i < snake.size(); ++i) {
        if (snake[i] == '_' && i + 1 < snake.size()) out += static_cast<char>(std::toupper(snake[++i]));
        else out += snake[i];
    }
    return out;
}

TEST(JobColumns, AJsonKeyIsItsCsvHeaderInCamelCase) {
    for (const JobColumn& c : kJobColumns) {
        if (c.csv.empty() || c.json.empty()) continue;
        EXPECT_EQ(camelCase(c.csv), c.json);
        EXPECT_EQ(c.csv.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string_view::npos) << c.csv;
    }
}

// Every member set to a value of its own, unlike its default, so that a value read into the
// wrong member or bound to the wrong column shows.
Job everyMemberSet() {
    Job job;
    job.id = "v-id";
    job.kind = JobKind::uploadBatch;
    job.startedAt = "v-started-at";
    job.startedUnix = 11;
    job.env = "v-env";
    job.keyId = "v-key-id";
    job.inputPath = "v-input-path";
    job.inputSize = 12;
    job.inputSha256 = "v-input-sha256";
    job.output = "v-output";
    job.rangeFrom = "v-range-from";
    job.rangeTo = "v-range-to";
    job.subjectType = "v-subject-type";
    job.state = JobState::taken;
    job.endedAt = "v-ended-at";
    job.sessionId = "v-session-id";
    job.upoFile = "v-upo-file";
    job.error = "v-error";
    job.savedFiles = 2;
    job.retries = 3;
    job.profile = "acme";
    job.format = "pdf";
    job.place = "/OUT/INVOICES";
    return job;
}

std::string described(const JobValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) return "null";
            else if constexpr (std::is_same_v<V, std::int64_t>) return fmt::format("number {}", v);
            else if constexpr (std::is_same_v<V, std::string>) return fmt::format("text '{}'", v);
            else return fmt::format("{} invoices", v.size());
        },
        value);
}

TEST(JobColumns, EveryMemberComesBackAsRecorded) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    const Job job = everyMemberSet();
    ASSERT_TRUE(journal->record(job));
    ASSERT_TRUE(journal->saveFile(job.id, {"K1", "/out", "a.xml", "xml", 1, "aa"}));
    ASSERT_TRUE(journal->saveFile(job.id, {"K2", "/out", "b.xml", "xml", 1, "bb"}));
    auto found = journal->find(job.id);
    ASSERT_TRUE(found && *found);
    std::size_t members = 0;
    for (const JobColumn& c : kJobColumns) {
        if (derived(c)) continue;
        ++members;
        const std::string recorded = described(valueOf(job, c.field));
        EXPECT_NE(recorded, described(valueOf(Job{}, c.field))) << c.column << c.select << ": as a new job's";
        EXPECT_EQ(described(valueOf(**found, c.field)), recorded) << c.column << c.select;
    }
    EXPECT_GT(members, 0u);
}

// Every member of a child set to a value of its own, so that one bound to the wrong column or
// read into the wrong member shows.
TEST(JobColumns, EveryMemberOfAChildComesBackAsRecorded) {
    testkit::ScratchDir dir;
    auto journal = Journal::open(dir / "j.sqlite3");
    ASSERT_TRUE(journal) << journal.error().message();
    const Job job = everyMemberSet();
    ASSERT_TRUE(journal->record(job));
    const InvoiceStatus invoice{451, "v-description", "v-details", "v-number", "v-ksef", "v-acquired"};
    ASSERT_TRUE(journal->endUpload(job.id, "v-session", {invoice}));
    auto found = journal->find(job.id);
    ASSERT_TRUE(found && *found);
    ASSERT_EQ((*found)->invoices.size(), 1u);
    const InvoiceStatus& back = (*found)->invoices.front();
    EXPECT_EQ(back.statusCode, invoice.statusCode);
    EXPECT_EQ(back.statusDescription, invoice.statusDescription);
    EXPECT_EQ(back.statusDetails, invoice.statusDetails);
    EXPECT_EQ(back.invoiceNumber, invoice.invoiceNumber);
    EXPECT_EQ(back.ksefNumber, invoice.ksefNumber);
    EXPECT_EQ(back.acquisitionDate, invoice.acquisitionDate);

    const SavedFile file{"v-ksef", "/V-FOLDER", "v-name.pdf", "pdf", 12345, "v-sha", "pl"};
    ASSERT_TRUE(journal->saveFile(job.id, file));
    auto saved = journal->savedFile(file.folder, file.format, file.ksefNumber);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->ksefNumber, file.ksefNumber);
    EXPECT_EQ((*saved)->folder, file.folder);
    EXPECT_EQ((*saved)->fileName, file.fileName);
    EXPECT_EQ((*saved)->format, file.format);
    EXPECT_EQ((*saved)->size, file.size);
    EXPECT_EQ((*saved)->sha256, file.sha256);
    EXPECT_EQ((*saved)->lang, file.lang);
}

}  // namespace
}  // namespace cli::journal
