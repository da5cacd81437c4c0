// The history's three forms, byte for byte, of jobs that carry every kind of value: texts,
// numbers, absent values, invoices with and without KSeF numbers, and text that CSV quotes.
#include "cli/journal/history_forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "util/utf8.hpp"

namespace cli {
namespace {

using journal::InvoiceStatus;
using journal::Job;
using journal::JobKind;
using journal::JobState;

// Leaves statusDetails, invoiceNumber, ksefNumber and acquisitionDate unset; the JSON form shows
// each of them as null unless a job below fills it in.
InvoiceStatus invoice(std::int32_t code, std::string description) {
    InvoiceStatus i;
    i.statusCode = code;
    i.statusDescription = std::move(description);
    return i;
}

// The job with nearly every upload field filled. The line cutting test also starts from it and
// replaces the KSeF number, the profile and the input path.
Job acceptedInvoice() {
    Job job;
    job.id = "0a1b2c3d-0000-4000-8000-000000000001";
    job.kind = JobKind::uploadInvoice;
    job.startedAt = "2026-12-17T10:00:00+01:00";
    // The same moment as startedAt, 09:00 UTC. None of the expected texts contains it: the forms
    // show the start from the text.
    job.startedUnix = 1'797'498'000;
    job.env = "prod";
    job.keyId = "key-1";
    job.inputPath = "/in/fv.xml";
    job.inputSize = 2075;
    job.inputSha256 = "aa";
    job.output = "upo.xml";
    job.state = JobState::ended;
    job.endedAt = "2026-12-17T10:01:00+01:00";
    job.sessionId = "s-1";
    job.upoFile = "/out/upo.xml";
    job.profile = "acme";
    InvoiceStatus accepted = invoice(200, "Invoice accepted");
    accepted.invoiceNumber = "FV/1";
    accepted.ksefNumber = "K1";
    accepted.acquisitionDate = "2026-12-17T10:00:30+01:00";
    job.invoices = {accepted};
    return job;
}

// Gives "partial" with 4 invoices, 3 of them accepted, and the KSeF numbers "K2 K3".
Job partBatch() {
    Job job;
    job.id = "1b2c3d4e-0000-4000-8000-000000000002";
    job.kind = JobKind::uploadBatch;
    job.startedAt = "2026-12-18T09:30:00+01:00";
    job.env = "test";
    job.keyId = "key-2";
    // The comma and the quotes test each form's own rule: CSV quotes the field and doubles the
    // inner quotes, JSON puts a backslash before them, and the console line shows the bare file
    // name as it is.
    job.inputPath = "/in/batch, \"one\".zip";
    // A size of zero is a value, not an absent one: it is printed as 0, while a job without a size
    // has an empty CSV field or a JSON null.
    job.inputSize = 0;
    job.inputSha256 = "bb";
    job.state = JobState::ended;
    job.sessionId = "s-2";
    InvoiceStatus accepted = invoice(200, "Invoice accepted");
    accepted.ksefNumber = "K2";
    InvoiceStatus empty = invoice(200, "Invoice accepted");
    // Set but empty, unlike unset: JSON keeps it as "" and not null. In CSV the invoice still
    // counts as accepted, but adds neither a number nor a second space between K2 and K3.
    empty.ksefNumber = "";
    InvoiceStatus rejected = invoice(440, "Invoice rejected");
    rejected.statusDetails = "bad NIP";
    InvoiceStatus another = invoice(200, "Invoice accepted");
    another.ksefNumber = "K3";
    job.invoices = {accepted, empty, rejected, another};
    return job;
}

Job failedDownload() {
    Job job;
    job.id = "2c3d4e5f-0000-4000-8000-000000000003";
    job.kind = JobKind::downloadInvoices;
    job.startedAt = "2026-12-19T08:00:00+01:00";
    job.env = "prod";
    job.keyId = "key-1";
    job.output = "/out";
    job.rangeFrom = "2026-12-01";
    job.rangeTo = "2026-12-18";
    job.subjectType = "subject1";
    job.state = JobState::ended;
    job.endedAt = "2026-12-19T08:02:00+01:00";
    // An ended job with an error has the outcome "failed", even though files were saved. The line
    // end inside the text becomes CR LF within a quoted CSV field and \n in JSON; the console line
    // leaves the error out.
    job.error = "disk full\nno room";
    job.savedFiles = 3;
    job.format = "pdf";
    // Differs from output only in case, so a form that printed the place instead of the output
    // would fail the comparison. No form has a field for it.
    job.place = "/OUT";
    return job;
}

// The state is left at the default of Job, and the forms show "unknown" for it. With no input,
// session or end, it also covers the empty fields.
Job stillSending() {
    Job job;
    job.id = "3d4e5f60-0000-4000-8000-000000000004";
    job.kind = JobKind::uploadInvoice;
    job.startedAt = "2026-12-20T07:00:00+01:00";
    job.env = "prod";
    job.keyId = "key-1";
    return job;
}

// The forms keep this order, so the expected texts list the jobs in it too.
const std::vector<Job> kJobs{acceptedInvoice(), partBatch(), failedDownload(), stillSending()};

// A line end inside a field takes the variant's line end, as the record's own does.
TEST(HistoryForms, CsvHasAHeaderAndARecordPerJob) {
    // Each record has all 24 columns, and an absent value leaves its field empty, which explains
    // the runs of commas. A new column changes the header and every record here, as well as the
    // record in the next test.
    auto csv = historyCsv(kJobs, output::kStandardCsv);
    ASSERT_TRUE(csv) << csv.error().message();
    EXPECT_EQ(
        *csv,
        "started_at,command,id,env,key_id,input_file,input_size,input_sha256,output,range_from,range_to,"
        "subject_type,outcome,invoices,accepted,ksef_numbers,session_id,upo_file,saved_files,ended_at,error,retries,"
        "profile,format\r\n"
        "2026-12-17T10:00:00+01:00,upload-invoice,0a1b2c3d-0000-4000-8000-000000000001,prod,key-1,/in/fv.xml,"
        "2075,aa,upo.xml,,,,accepted,1,1,K1,s-1,/out/upo.xml,0,2026-12-17T10:01:00+01:00,,0,acme,\r\n"
        "2026-12-18T09:30:00+01:00,upload-batch,1b2c3d4e-0000-4000-8000-000000000002,test,key-2,"
        "\"/in/batch, \"\"one\"\".zip\",0,bb,,,,,partial,4,3,K2 K3,s-2,,0,,,0,,\r\n"
        "2026-12-19T08:00:00+01:00,download-invoices,2c3d4e5f-0000-4000-8000-000000000003,prod,key-1,,,,/out,"
        "2026-12-01,2026-12-18,subject1,failed,0,0,,,,3,2026-12-19T08:02:00+01:00,\"disk full\r\nno room\",0,,pdf\r\n"
        "2026-12-20T07:00:00+01:00,upload-invoice,3d4e5f60-0000-4000-8000-000000000004,prod,key-1,,,,,,,,"
        "unknown,0,0,,,,0,,,0,,\r\n");
}

TEST(HistoryForms, CsvTakesTheVariantsSeparatorAndMark) {
    auto csv = historyCsv(std::vector<Job>{stillSending()}, output::kExcelCsv);
    ASSERT_TRUE(csv) << csv.error().message();
    // The header of the test above, its names apart by the variant's separator.
    auto header = historyCsv({}, output::kStandardCsv);
    ASSERT_TRUE(header) << header.error().message();
    // Works because no column name contains a comma, so each comma in the header is a separator.
    std::ranges::replace(*header, ',', ';');
    // The mark is the UTF-8 byte order mark, once, before the header. Records still end in CR LF;
    // only the separator differs from the standard variant.
    EXPECT_EQ(*csv,
              "\xEF\xBB\xBF" + *header +
                  "2026-12-20T07:00:00+01:00;upload-invoice;3d4e5f60-0000-4000-8000-000000000004;prod;key-1;;;;;;;;"
                  "unknown;0;0;;;;0;;;0;;\r\n");
}

TEST(HistoryForms, JsonHasAnObjectPerJobWithItsInvoices) {
    auto json = historyJson(std::vector<Job>{acceptedInvoice(), partBatch(), failedDownload()});
    ASSERT_TRUE(json) << json.error().message();
    // In this raw string \" and \n are the two characters that JSON itself writes, not escapes of
    // C++. The text ends with a line end after the closing bracket. A job without invoices has an
    // empty list, not null.
    EXPECT_EQ(*json, R"([
  {
    "startedAt": "2026-12-17T10:00:00+01:00",
    "command": "upload-invoice",
    "id": "0a1b2c3d-0000-4000-8000-000000000001",
    "env": "prod",
    "keyId": "key-1",
    "inputFile": "/in/fv.xml",
    "inputSize": 2075,
    "inputSha256": "aa",
    "output": "upo.xml",
    "rangeFrom": null,
    "rangeTo": null,
    "subjectType": null,
    "outcome": "accepted",
    "invoices": [
      {
        "statusCode": 200,
        "statusDescription": "Invoice accepted",
        "statusDetails": null,
        "invoiceNumber": "FV/1",
        "ksefNumber": "K1",
        "acquisitionDate": "2026-12-17T10:00:30+01:00"
      }
    ],
    "sessionId": "s-1",
    "upoFile": "/out/upo.xml",
    "savedFiles": 0,
    "endedAt": "2026-12-17T10:01:00+01:00",
    "error": null,
    "retries": 0,
    "profile": "acme",
    "format": null
  },
  {
    "startedAt": "2026-12-18T09:30:00+01:00",
    "command": "upload-batch",
    "id": "1b2c3d4e-0000-4000-8000-000000000002",
    "env": "test",
    "keyId": "key-2",
    "inputFile": "/in/batch, \"one\".zip",
    "inputSize": 0,
    "inputSha256": "bb",
    "output": null,
    "rangeFrom": null,
    "rangeTo": null,
    "subjectType": null,
    "outcome": "partial",
    "invoices": [
      {
        "statusCode": 200,
        "statusDescription": "Invoice accepted",
        "statusDetails": null,
        "invoiceNumber": null,
        "ksefNumber": "K2",
        "acquisitionDate": null
      },
      {
        "statusCode": 200,
        "statusDescription": "Invoice accepted",
        "statusDetails": null,
        "invoiceNumber": null,
        "ksefNumber": "",
        "acquisitionDate": null
      },
      {
        "statusCode": 440,
        "statusDescription": "Invoice rejected",
        "statusDetails": "bad NIP",
        "invoiceNumber": null,
        "ksefNumber": null,
        "acquisitionDate": null
      },
      {
        "statusCode": 200,
        "statusDescription": "Invoice accepted",
        "statusDetails": null,
        "invoiceNumber": null,
        "ksefNumber": "K3",
        "acquisitionDate": null
      }
    ],
    "sessionId": "s-2",
    "upoFile": null,
    "savedFiles": 0,
    "endedAt": null,
    "error": null,
    "retries": 0,
    "profile": null,
    "format": null
  },
  {
    "startedAt": "2026-12-19T08:00:00+01:00",
    "command": "download-invoices",
    "id": "2c3d4e5f-0000-4000-8000-000000000003",
    "env": "prod",
    "keyId": "key-1",
    "inputFile": null,
    "inputSize": null,
    "inputSha256": null,
    "output": "/out",
    "rangeFrom": "2026-12-01",
    "rangeTo": "2026-12-18",
    "subjectType": "subject1",
    "outcome": "failed",
    "invoices": [],
    "sessionId": null,
    "upoFile": null,
    "savedFiles": 3,
    "endedAt": "2026-12-19T08:02:00+01:00",
    "error": "disk full\nno room",
    "retries": 0,
    "profile": null,
    "format": "pdf"
  }
]
)");
}

TEST(HistoryForms, AnEmptyHistoryIsAnEmptyList) {
    auto json = historyJson(std::vector<Job>{});
    ASSERT_TRUE(json);
    // An empty list stays on one line, whereas a filled one breaks after the opening bracket.
    EXPECT_EQ(*json, "[]\n");
    auto csv = historyCsv(std::vector<Job>{}, output::kStandardCsv);
    ASSERT_TRUE(csv);
    // The first line end found is also the last two bytes, so there is one line and no record
    // after it.
    EXPECT_EQ(csv->find("\r\n"), csv->size() - 2);  // the header alone
}

TEST(HistoryForms, ConsoleLinesFitEightyColumns) {
    // Command and outcome are padded to eight columns, and the id is cut to its first eight
    // characters. A batch shows "3/4 invoices" where a single invoice shows its KSeF number, and a
    // download shows its count of files. The last line ends right after "unknown", without
    // padding.
    EXPECT_EQ(historyLines(kJobs),
              "2026-12-17 10:00 invoice  0a1b2c3d accepted K1 [acme] fv.xml\n"
              "2026-12-18 09:30 batch    1b2c3d4e partial  3/4 invoices batch, \"one\".zip\n"
              "2026-12-19 08:00 download 2c3d4e5f failed   3 files\n"
              "2026-12-20 07:00 invoice  3d4e5f60 unknown\n");
}

// A line too long for 80 columns loses the least useful field first: the KSeF number (it is in
// the JSON and CSV forms whole), then the input file's name, then the profile, each cut with
// "…" down to eight columns or dropped; the start, command, id and outcome always stay.
TEST(HistoryForms, ALongLineCutsTheLeastUsefulFieldFirst) {
    // 35 columns long. The start, command, id and outcome with their spaces take 44, so 36 are
    // left and the number fits when it stands alone.
    const std::string ksef = "5265877635-20261219-0100A1B2C3D4-E5";
    struct Case {
        const char* what;
        std::optional<std::string> profile, file;
        std::string line;  // after the start, command, id and outcome
    };
    // All three fields share those 36 columns. In the second case "[acme]" and the 19 columns of
    // the file name, with the spaces, leave 9, so the number keeps eight characters and "…". In
    // the third only 3 would be left, so it goes. In the fifth the profile has the 36 to itself:
    // 33 letters, the "…" and two brackets.
    const std::vector<Case> cases{
        {"the KSeF number alone fits", std::nullopt, std::nullopt, ksef},
        {"it is cut first", "acme", "invoice-2026-12.xml", "52658776… [acme] invoice-2026-12.xml"},
        {"and dropped rather than cut below eight columns", "biuro", "faktura-sprzedazy-12.xml",
         "[biuro] faktura-sprzedazy-12.xml"},
        {"then the file's name is cut", "biuro-rachunkowe", "faktura-sprzedazy-grudzien-2026-nr-12.xml",
         "[biuro-rachunkowe] faktura-sprzedaz…"},
        {"then dropped and the profile cut", std::string(40, 'p'), std::string(40, 'f'),
         "[" + std::string(33, 'p') + "…]"},
        {"a file without a profile", std::nullopt, std::string(60, 'f'), std::string(35, 'f') + "…"},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to any failure in this pass; the checks are EXPECTs, so the
        // other cases still run.
        SCOPED_TRACE(c.what);
        Job job = acceptedInvoice();
        job.invoices.front().ksefNumber = ksef;
        job.profile = c.profile;
        // A case without a file must clear the path that acceptedInvoice() sets, or "fv.xml" would
        // appear in the line.
        job.inputPath = c.file ? std::optional<std::string>("/in/" + *c.file) : std::nullopt;
        const std::string line = historyLines(std::vector<Job>{job});
        EXPECT_EQ(line, "2026-12-17 10:00 invoice  0a1b2c3d accepted " + c.line + "\n");
        // The limit is 81 because the line still carries its line end. Columns are counted, not
        // bytes, since "…" takes three bytes in UTF-8 but one column.
        EXPECT_LE(util::columnsOf(line), 81u) << line;
    }
}

}  // namespace
}  // namespace cli
