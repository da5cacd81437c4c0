// --upload-invoice as the real program against the sandbox: the request it sends, the console
// lines, the UPO file, and one "ERR: " line with status 2 for every failure.
#include <nlohmann/json.hpp>

#include "upload_test_support.hpp"

namespace upload_e2e {
namespace {

using nlohmann::json;

// Runs the single-invoice upload as a separate process and checks its exit status, both output
// streams, the saved UPO and the requests the sandbox logged. Tests of runs that end normally use
// either the sandbox's own answers or a status answer written by hand and injected as a fault.
// Failing runs are rows of a table, each passed to the shared expectFailure() by one parameterised
// test. Faults have to be set before the program starts, and the request log is read after it
// ends.
class UploadInvoice : public UploadTest {};

// The slash at the end matters: the upload call's path has none, so a fault matched on this leaves
// the upload alone and hits only the status poll.
const std::string kStatusPath = "/box/upload/invoice/";

TEST_F(UploadInvoice, AcceptedInvoiceSavesTheUpo) {
    ScratchDir dir;
    const std::string upo = dir.file("upo.xml");
    const auto r = run(withKeys("--upload-invoice", {"--in-file", sample("invoice.xml"), "--out-file", upo}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          acceptedLines("FV/12/2026"),
                                          {R"(Session id:   \d{8}-SO-[0-9A-F]{10}-[0-9A-F]{10}-[0-9A-F]{2})",
                                           lit("UPO saved to: " + testkit::exePath(upo)), "Done"}})));

    // The id differs from run to run, so it is read from the console and then expected in the
    // request body and in the poll's path.
    const std::string uploadId = capture(r.out, "Upload id:    (\\S+)");
    const json log = received();
    // One upload and one poll: the sandbox has the job done by the first poll.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/api/box/upload/invoice");
    // The whole object is compared, so an extra or missing member fails the test as much as a
    // wrong value.
    EXPECT_EQ(json::parse(log[0]["body"].get<std::string>()),
              (json{{"uploadId", uploadId},
                    {"offline", false},
                    {"notify", false},
                    {"upo", true},
                    {"invoiceData", util::base64Encode(readBytes(sample("invoice.xml")))}}));
    EXPECT_EQ(log[1]["method"], "GET");
    EXPECT_EQ(log[1]["path"], "/api/box/upload/invoice/" + uploadId);

    // The UPO names the invoice and the session that the console shows.
    const std::string saved = readBytes(upo);
    // rfind from position 0 can match only at the very start, so this checks a prefix.
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u) << saved.substr(0, 80);
    EXPECT_NE(saved.find(capture(r.out, "KSeF number: +(\\S+)")), std::string::npos);
    EXPECT_NE(saved.find(capture(r.out, "Session id: +(\\S+)")), std::string::npos);
    EXPECT_EQ(permissions(upo), 0644u);

    // The date shown is the one the service keeps for the invoice.
    auto stored = sandbox().invoices();
    ASSERT_TRUE(stored);
    const std::string ksef = capture(r.out, "KSeF number: +(\\S+)");
    std::string acquired;
    for (const auto& invoice : *stored)
        if (invoice.value("ksefNumber", "") == ksef) acquired = invoice.value("acquisitionDate", "");
    // This must be an ASSERT, since the next line writes to index 10. 19 is the length of a date
    // and time down to the second.
    ASSERT_GE(acquired.size(), 19u) << "no stored invoice " << ksef;
    // The stored form has a T here and the console a space: 2026-03-05T09:15:30 would be compared
    // as 2026-03-05 09:15:30. No zone is converted, so the check relies on run() setting the zone
    // of the sandbox's timestamps.
    acquired[10] = ' ';
    EXPECT_EQ(capture(r.out, "acquisition date: (.{19})"), acquired.substr(0, 19));
}

TEST_F(UploadInvoice, ExistingOutputFileIsTruncated) {
    ScratchDir dir;
    const std::string upo = dir.file("upo.xml");
    // The old content is made far longer than a UPO, so that any part of it left behind the new
    // text would show.
    writeBytes(upo, std::string(100000, 'x'));
    const auto r = run(withKeys("--upload-invoice", {"--in-file", sample("invoice.xml"), "--out-file", upo}));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string saved = readBytes(upo);
    // Looks for 51 x in a row, which only the old content can hold. The next check makes sure that
    // new text was written at all.
    EXPECT_EQ(saved.find('x' + std::string(50, 'x')), std::string::npos);
    EXPECT_NE(saved.find("</"), std::string::npos);
}

TEST_F(UploadInvoice, RejectedInvoiceStillEndsWithDone) {
    ScratchDir dir;
    const std::string upo = dir.file("upo.xml");
    const auto r = run(withKeys("--upload-invoice", {"--in-file", sample("invalid-invoice.xml"), "--out-file", upo}));
    // A rejection is an outcome and not a failed run, so the status is 0 here, while a folder
    // upload with a rejected file ends with 2.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          rejectedLines(450, ".*P_2.*"),
                                          {R"(Session id:   \S+)", "Done"}})));
    // The output path was given, yet without a UPO not even an empty file may be left there.
    EXPECT_FALSE(std::filesystem::exists(upo));
}

TEST_F(UploadInvoice, EmptyInputFileIsSentAsEmptyText) {
    ScratchDir dir;
    const std::string empty = dir.file("empty.xml");
    writeBytes(empty, "");
    // The program does not stop an empty file itself: it is uploaded, and the rejection comes from
    // the service.
    const auto r = run(withKeys("--upload-invoice", {"--in-file", empty}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          rejectedLines(450, ".*empty.*"),
                                          {R"(Session id:   \S+)", "Done"}})));
    const json log = received();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(json::parse(log[0]["body"].get<std::string>())["invoiceData"], "");
}

TEST_F(UploadInvoice, WithoutOutputFileTheUpoIsAskedForButNotSaved) {
    const auto r = run(withKeys("--upload-invoice", {"--in-file", sample("invoice.xml")}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          acceptedLines("FV/12/2026"),
                                          {R"(Session id:   \S+)", "Done"}})));
    const json log = received();
    ASSERT_FALSE(log.empty());
    // Leaving out the output file changes only the console, which lacks the "UPO saved to" line;
    // the request is the same.
    EXPECT_EQ(json::parse(log[0]["body"].get<std::string>())["upo"], true);
}

// A status answer written by hand: an accepted invoice with the given "upo" member.
json outcomeWithUpo(const json& upo) {
    // The answer has no invoice number and no KSeF number, so it also covers how absent members
    // are shown. Its upload id is not the one of the run, and the tests expect the program to
    // carry on all the same.
    return {{"uploadId", "u"},
            {"invoiceInfo",
             {{"status", {{"code", 200}, {"description", "Invoice accepted"}}},
              {"acquisitionDate", "2026-03-05T09:15:30.25Z"}}},
            {"sessionId", "S-42"},
            {"upo", upo}};
}

// What the console shows for outcomeWithUpo(); the two must change together. An absent member
// still prints its label with nothing after it. The date ends in Z and is shown as UTC, unlike the
// sandbox's own dates, which acceptedLines() expects in CET or CEST.
std::vector<std::string> handWrittenLines() {
    return {lit("Invoice status code:        200"),
            lit("Invoice status description: Invoice accepted"),
            lit("Invoice status details:     "),
            lit("Invoice number:           "),
            lit("Invoice KSeF number:      "),
            lit("Invoice acquisition date: 2026-03-05 09:15:30.25 +0000 UTC"),
            lit("Session id:   S-42")};
}

TEST_F(UploadInvoice, EmptyUpoWritesAnEmptyFile) {
    ScratchDir dir;
    const std::string upo = dir.file("upo.xml");
    // Old content makes the test tell a file that was emptied from one that was left alone.
    writeBytes(upo, "old content");
    fault({{"match", kStatusPath}, {"status", 200}, {"body", outcomeWithUpo("").dump()}});
    const auto r = run(withKeys("--upload-invoice", {"--in-file", sample("invoice.xml"), "--out-file", upo}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          handWrittenLines(),
                                          {lit("UPO saved to: " + testkit::exePath(upo)), "Done"}})));
    // Checked apart from the content, because readBytes() also returns an empty string when the
    // file cannot be read.
    EXPECT_TRUE(std::filesystem::exists(upo));
    EXPECT_EQ(readBytes(upo), "");
}

TEST_F(UploadInvoice, UpoBytesAreWrittenUnchanged) {
    ScratchDir dir;
    const std::string upo = dir.file("upo.xml");
    // The length is passed because the data holds a zero byte, where a string made from the
    // pointer alone would end. The CR LF pair, the zero and 0xFF, which never occurs in UTF-8,
    // would show any handling of the UPO as text.
    const std::string bytes("<UPO>\r\n\xC5\x81\xC3\xB3\x64\xC5\xBA\0\xFF</UPO>", 20);
    fault({{"match", kStatusPath}, {"status", 200}, {"body", outcomeWithUpo(util::base64Encode(bytes)).dump()}});
    const auto r = run(withKeys("--upload-invoice", {"--in-file", sample("invoice.xml"), "--out-file", upo}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(upo), bytes);
}

// The id is printed before the upload is answered, so this line is there even when the upload call
// fails. The second line, in the list below, appears once polling begins.
const std::vector<std::string> kUploaded = {"Upload id:    " + kUuid};
const std::vector<std::string> kPolledOnce = {"Upload id:    " + kUuid, lit("Waiting for results...")};

std::vector<FailureRow> failureRows() {
    // The first eight characters, padding included, are valid Base64. The first @ is at index 8
    // counted from zero, the byte that the expected error names.
    const json badUpo = outcomeWithUpo("PFVQTz4=@@");
    json numberedBadUpo = badUpo;
    numberedBadUpo["invoiceInfo"]["ksefNumber"] = "5265877635-20260305-0000000000A1-01";
    std::vector<std::string> numberedLines = handWrittenLines();
    // Index 4 is the KSeF number line of handWrittenLines(); a change of order there has to be
    // followed here.
    numberedLines[4] = lit("Invoice KSeF number:      5265877635-20260305-0000000000A1-01");
    // The list of requests in a row is compared with the whole log. An empty list thus proves that
    // the run failed before anything was sent, and a single upload path proves that a failed
    // upload was not tried again. The second row lacks both the key and the input file and expects
    // the message about credentials, which fixes the order of these checks. Rows that fail after
    // the upload also expect a cause line where the program can tell more, such as how to fetch
    // the UPO again.
    return {
        {"NoCredentials",
         {},
         {"--in-file", "{in}", "--out-file", "{out}"},
         {},
         lit("required parameters are missing (env, key-id or key)"),
         {}},
        {"NoCredentialsAndNoInputFile",
         {},
         {"--key-id", "demo"},
         {},
         lit("required parameters are missing (env, key-id or key)"),
         {}},
        {"NoInputFile", {}, keysAnd({"--out-file", "{out}"}), {}, lit("input file not specified"), {}},
        {"UnreadableInputFile",
         {},
         keysAnd({"--in-file", "{dir}/missing.xml", "--out-file", "{out}"}),
         {},
         lit("open {dir}/missing.xml: no such file or directory"),
         {}},
        {"InputIsADirectory", {}, keysAnd({"--in-file", "{dir}", "--out-file", "{out}"}), {}, "read \\S+: .+", {}},
        {"UploadCallAnsweredWithError",
         {{{"match", "/box/upload/invoice"},
           {"status", 503},
           {"body", R"({"error":{"code":503,"description":"Service unavailable","details":"maintenance"}})"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kUploaded,
         lit("Service unavailable (code: 503): maintenance"),
         {"/api/box/upload/invoice"}},
        {"UploadCallConnectionReset",
         {{{"match", "/box/upload/invoice"}, {"action", "reset"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kUploaded,
         "500[0-9]: .+",
         {"/api/box/upload/invoice"},
         lit(sandboxHost() + " closed the connection without an answer")},
        {"UploadNotAccepted",
         {{{"match", "/box/upload/invoice"}, {"status", 200}, {"body", R"({"result":false})"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kUploaded,
         lit("upload was not accepted by the service"),
         {"/api/box/upload/invoice"}},
        {"PollAnsweredWithOtherCode",
         {{{"match", kStatusPath},
           {"status", 400},
           {"body", R"({"error":{"code":400,"description":"Bad request","details":"no such job"}})"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kPolledOnce,
         lit("Bad request (code: 400): no such job"),
         {"/api/box/upload/invoice", "/api/box/upload/invoice/{id}"}},
        {"PollConnectionReset",
         {{{"match", kStatusPath}, {"action", "reset"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kPolledOnce,
         "500[0-9]: .+",
         {"/api/box/upload/invoice", "/api/box/upload/invoice/{id}"},
         lit(sandboxHost() + " closed the connection without an answer")},
        {"PollAnswerUndecodable",
         {{{"match", kStatusPath}, {"status", 200}, {"body", R"({"uploadId":)"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kPolledOnce,
         "50[01][0-9]: .+",
         {"/api/box/upload/invoice", "/api/box/upload/invoice/{id}"},
         lit("the service's answer could not be read (json: ") + ".+"},
        {"UpoNotBase64",
         {{{"match", kStatusPath}, {"status", 200}, {"body", badUpo.dump()}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         concat({kPolledOnce, handWrittenLines()}),
         lit("illegal base64 data at input byte 8"),
         {"/api/box/upload/invoice", "/api/box/upload/invoice/{id}"},
         lit("the service finished the upload; --upload-id ") + kUuid + lit(" fetches the UPO again")},
        // The invoice is in KSeF when its UPO cannot be saved: the cause says so, with its number.
        {"UpoNotBase64OfAnInvoiceWithItsNumber",
         {{{"match", kStatusPath}, {"status", 200}, {"body", numberedBadUpo.dump()}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         concat({kPolledOnce, numberedLines}),
         lit("illegal base64 data at input byte 8"),
         {"/api/box/upload/invoice", "/api/box/upload/invoice/{id}"},
         lit("the invoice was accepted (KSeF number 5265877635-20260305-0000000000A1-01); --upload-id ") + kUuid +
             lit(" fetches the UPO again")},
        // The UPO's file is checked before anything is sent: nothing goes out.
        {"OutputFileNotWritable",
         {},
         keysAnd({"--in-file", "{in}", "--out-file", "{dir}/no/such/dir/upo.xml"}),
         {},
         lit("open {dir}/no/such/dir/upo.xml: no such file or directory"),
         {}},
        {"ResumedIntoAMissingFolder",
         {},
         keysAnd({"--upload-id", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", "--out-file", "{dir}/no/such/dir/upo.xml"}),
         {},
         lit("open {dir}/no/such/dir/upo.xml: no such file or directory"),
         {}},
        {"OutputFileIsAFolder",
         {},
         keysAnd({"--in-file", "{in}", "--out-file", "{dir}"}),
         {},
         lit("open {dir}: is a directory"),
         {}},
    };
}

// Takes the sandbox and expectFailure() from one base and GetParam() from the other. Each row is a
// test of its own, so the sandbox returns to its seeded state between rows without an explicit
// reset.
class UploadInvoiceFailure : public UploadTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(UploadInvoiceFailure, OneErrorLineAndStatusTwo) {
    // The sample only stands in for "{in}"; rows that do not use that mark run without it. Besides
    // the row's own patterns, expectFailure() checks that no UPO file exists and that neither "UPO
    // saved" nor "Done" was printed.
    expectFailure("--upload-invoice", GetParam(), sample("invoice.xml"));
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores only; GoogleTest refuses other names.
INSTANTIATE_TEST_SUITE_P(Rows, UploadInvoiceFailure, ::testing::ValuesIn(failureRows()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace upload_e2e
