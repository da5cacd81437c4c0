// --upload-batch as the real program against the sandbox: the multipart request, one group of
// status lines per invoice in the service's order, the UPO file, and the failures.
#include <nlohmann/json.hpp>

#include "testkit/fake_server.hpp"
#include "upload_test_support.hpp"

namespace upload_e2e {
namespace {

using nlohmann::json;

// The trailing slash makes a fault hit the status poll only. The upload goes to
// /api/box/upload/batch, which lacks it, so that call still reaches the sandbox and is answered
// there, while the GET for /api/box/upload/batch/ plus the id gets the fault. Without the slash
// the pattern fits the upload itself, which is what the rows on a failed upload use.
const std::string kStatusPath = "/box/upload/batch/";

class UploadBatch : public UploadTest {
protected:
    // invoice-1, a rejected invoice, invoice-3.
    std::string threeInvoices(const ScratchDir& dir) {
        // The rejected invoice stands between two good ones so that a run that stopped at the
        // first rejection, or grouped accepted and rejected invoices, would print other lines than
        // the tests expect. The helper returns a value, so it can only use EXPECT here: gtest's
        // ASSERT macros need a void function.
        const std::string zip = dir.file("batch.zip");
        EXPECT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                                   {"bad.xml", sample("invalid-invoice.xml")},
                                   {"invoice-3.xml", sample("batch/invoice-3.xml")}}));
        return zip;
    }
};

TEST_F(UploadBatch, MiddleInvoiceRejected) {
    ScratchDir dir;
    const std::string zip = threeInvoices(dir);
    const std::string upo = dir.file("upo.xml");
    const auto r = run(withKeys("--upload-batch", {"--in-file", zip, "--out-file", upo}));
    // A rejected invoice is a result and not a failure of the command: the status stays 0 and
    // stderr stays empty.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The patterns cover the whole of stdout in order, and lit() marks the parts that are plain
    // text. The name bad.xml in the rejection is the entry name given in threeInvoices, so
    // renaming it there breaks this pattern.
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          acceptedLines("FV/13/2026"),
                                          rejectedLines(450, "bad\\.xml: .*P_2.*"),
                                          acceptedLines("FV/15/2026"),
                                          {R"(Session id:   \d{8}-SB-[0-9A-F]{10}-[0-9A-F]{10}-[0-9A-F]{2})",
                                           lit("UPO saved to: " + testkit::exePath(upo)), "Done"}})));

    // The id differs from run to run, so it is read from the output and then looked for in both
    // requests. That ties the printed id to the one sent.
    const std::string uploadId = capture(r.out, "Upload id:    (\\S+)");
    const json log = received();
    // One upload and one poll: the sandbox has the outcome ready at the first question.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/api/box/upload/batch");
    // The boundary that separates the parts stands in the Content-Type header, so header and body
    // are needed together.
    const auto parts = testkit::parseMultipart(log[0]["headers"].value("Content-Type", ""), decodedBody(log[0]));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "request");
    // Comparing parsed JSON leaves the order of the keys free, but a missing, extra or changed
    // field fails.
    EXPECT_EQ(
        json::parse(parts[0].body),
        (json{{"uploadId", uploadId}, {"offline", false}, {"notify", false}, {"upo", true}, {"invoiceVersion", "v3"}}));
    EXPECT_EQ(parts[1].name, "file");
    EXPECT_EQ(parts[1].body, readBytes(zip));
    EXPECT_EQ(log[1]["method"], "GET");
    EXPECT_EQ(log[1]["path"], "/api/box/upload/batch/" + uploadId);

    const std::string saved = readBytes(upo);
    // rfind with position 0 can only match at the very start, so this asks whether the file begins
    // with an XML declaration.
    EXPECT_EQ(saved.rfind("<?xml", 0), 0u) << saved.substr(0, 80);
    std::smatch m;
    std::string rest = r.out;
    int named = 0;
    // Each round checks one printed number and then goes on with the text after it. The match
    // points into rest, so m[1] has to be used in the body, before the loop step replaces rest.
    for (std::regex ksef("KSeF number: +(\\S+)"); std::regex_search(rest, m, ksef); rest = m.suffix(), ++named)
        EXPECT_NE(saved.find(m[1].str()), std::string::npos) << m[1];
    // The count keeps the loop from passing without a single match. Of the three invoices two are
    // accepted, and the rejected one prints no KSeF number, hence 2.
    EXPECT_EQ(named, 2);
    EXPECT_EQ(permissions(upo), 0644u);
}

TEST_F(UploadBatch, WithoutOutputFileNothingIsSaved) {
    ScratchDir dir;
    const auto r = run(withKeys("--upload-batch", {"--in-file", threeInvoices(dir)}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          acceptedLines("FV/13/2026"),
                                          rejectedLines(450, ".*"),
                                          acceptedLines("FV/15/2026"),
                                          {R"(Session id:   \S+)", "Done"}})));
    const json log = received();
    // Indexing an empty const json array is undefined behaviour, so the test has to stop here when
    // nothing was logged.
    ASSERT_FALSE(log.empty());
    const auto parts = testkit::parseMultipart(log[0]["headers"].value("Content-Type", ""), decodedBody(log[0]));
    ASSERT_FALSE(parts.empty());
    // The UPO is requested even when no --out-file is given; the option only decides whether it is
    // saved.
    EXPECT_EQ(json::parse(parts[0].body)["upo"], true);
}

// Any file goes: the service decides what it makes of it.
TEST_F(UploadBatch, FilesThatAreNotBatchesAreTheServicesToJudge) {
    ScratchDir dir;
    const std::string empty = dir.file("empty.zip");
    writeBytes(empty, "");
    const std::pair<std::string, std::string> files[] = {{sample("invoice.xml"), "not a ZIP"}, {empty, "empty"}};
    for (const auto& [file, mention] : files) {
        // Starts each file with an empty request log, as log[0] below must be this round's upload.
        ASSERT_TRUE(sandbox().reset());
        const auto r = run(withKeys("--upload-batch", {"--in-file", file, "--out-file", dir.file("upo.xml")}));
        EXPECT_EQ(r.status, 0) << file;
        EXPECT_EQ(r.err, "");
        // The batch is rejected as a whole, so there is one group of status lines and none per
        // invoice. The status is still 0.
        EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                              rejectedLines(445, ".*" + mention + ".*", "Batch rejected"),
                                              {R"(Session id:   \S+)", "Done"}})));
        const json log = received();
        ASSERT_FALSE(log.empty());
        const auto parts = testkit::parseMultipart(log[0]["headers"].value("Content-Type", ""), decodedBody(log[0]));
        // A file without content travels as no "file" part at all.
        const std::string bytes = readBytes(file);
        ASSERT_EQ(parts.size(), bytes.empty() ? 1u : 2u);
        if (!bytes.empty()) {
            EXPECT_EQ(parts[1].body, bytes);
        }
        // The output path is checked before sending, and that check must not leave an empty file
        // behind when no UPO gets saved. Both rounds share the path, so a file left by the first
        // would also fail the second.
        EXPECT_FALSE(std::filesystem::exists(dir.file("upo.xml")));
    }
}

// Builds the body of a status answer. An upo of nullopt leaves the key out, while an empty string
// sends the key with an empty value, which the program saves as an empty file.
json outcome(const json& infos, const std::optional<std::string>& upo) {
    json o{{"uploadId", "u"}, {"invoiceInfo", infos}, {"sessionId", "S-7"}};
    if (upo) o["upo"] = *upo;
    return o;
}

TEST_F(UploadBatch, EmptyListPrintsNoInvoiceLinesAndEmptyUpoIsSaved) {
    ScratchDir dir;
    const std::string upo = dir.file("upo.xml");
    // Only the poll is answered by hand; the upload before it is real.
    fault({{"match", kStatusPath}, {"status", 200}, {"body", outcome(json::array(), "").dump()}});
    const auto r = run(withKeys("--upload-batch", {"--in-file", threeInvoices(dir), "--out-file", upo}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, {"Upload id:    " + kUuid, lit("Waiting for results..."), lit("Session id:   S-7"),
                                   lit("UPO saved to: " + testkit::exePath(upo)), "Done"}));
    EXPECT_TRUE(std::filesystem::exists(upo));
    EXPECT_EQ(readBytes(upo), "");
}

// The lines for the one rejected invoice in failureRows. Its status has no details, so that label
// is printed with nothing after it, and S-7 comes from outcome().
std::vector<std::string> handWrittenLines() {
    return {lit("Invoice status code:        445"), lit("Invoice status description: Batch rejected"),
            lit("Invoice status details:     "), lit("Session id:   S-7")};
}

const std::vector<std::string> kUploaded = {"Upload id:    " + kUuid};
// The waiting line appears once the upload is accepted and before the poll is answered, so a poll
// that fails still leaves it on stdout.
const std::vector<std::string> kPolledOnce = {"Upload id:    " + kUuid, lit("Waiting for results...")};
const std::vector<std::string> kBothCalls = {"/api/box/upload/batch", "/api/box/upload/batch/{id}"};

// Two different numbers, so that the cause line can be seen to name both, in the order of the
// answer.
const std::string kAcceptedA = "5265877635-20260305-0000000000A1-01";
const std::string kAcceptedB = "5265877635-20260305-0000000000B2-02";

// A row holds its name, the faults, the arguments, the stdout patterns, the error line, the paths
// requested and, where one follows, the cause line. Stdout and paths together show how far the run
// got: neither for bad arguments or a bad output path, the id alone when the input cannot be
// opened, the id and one path when the upload fails, both paths once it polls.
std::vector<FailureRow> failureRows() {
    const json rejected = json::array({{{"status", {{"code", 445}, {"description", "Batch rejected"}}}}});
    json accepted = json::array();
    std::vector<std::string> acceptedLines;
    // These answers carry no invoice number, so its label stays blank, and the date pattern
    // accepts whatever follows. The local acceptedLines hides the helper function of the same name
    // inside this function.
    for (const auto& ksef : {kAcceptedA, kAcceptedB}) {
        accepted.push_back({{"status", {{"code", 200}, {"description", "Invoice accepted"}}}, {"ksefNumber", ksef}});
        for (const std::string line :
             {"Invoice status code:        200", "Invoice status description: Invoice accepted",
              "Invoice status details:     ", "Invoice number:           "})
            acceptedLines.push_back(lit(line));
        acceptedLines.push_back(lit("Invoice KSeF number:      " + ksef));
        acceptedLines.push_back("Invoice acquisition date: .*");
    }
    // Worked number for the two UpoNotBase64 rows: the first eight characters are bytes 0 to 7,
    // the line break is byte 8 and is skipped, and the exclamation mark is byte 9, the one the
    // error names. The invoice lines are already printed by then, so they are expected on stdout
    // although the run fails.
    return {
        {"NoCredentials",
         {},
         {"--key", "demo-key", "--in-file", "{in}"},
         {},
         lit("required parameters are missing (env, key-id or key)"),
         {}},
        {"NoInputFile", {}, keysAnd({"--out-file", "{out}"}), {}, lit("input file not specified"), {}},
        // The identifier comes first; the facade then fails to open the file and sends nothing.
        {"MissingInputFile",
         {},
         keysAnd({"--in-file", "{dir}/missing.zip", "--out-file", "{out}"}),
         kUploaded,
         lit("5001: Nieprawidłowy parametr wejściowy funkcji"),
         {},
         lit("open {dir}/missing.zip: no such file or directory")},
        {"UploadCallAnsweredWithError",
         {{{"match", "/box/upload/batch"},
           {"status", 413},
           {"body", R"({"error":{"code":413,"description":"Too large"}})"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kUploaded,
         lit("Too large (code: 413)"),
         {"/api/box/upload/batch"}},
        {"UploadNotAccepted",
         {{{"match", "/box/upload/batch"}, {"status", 200}, {"body", R"({"result":false})"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kUploaded,
         lit("upload was not accepted by the service"),
         {"/api/box/upload/batch"}},
        {"PollAnsweredWithOtherCode",
         {{{"match", kStatusPath},
           {"status", 404},
           {"body", R"({"error":{"code":404,"description":"Not found","details":"no batch job"}})"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kPolledOnce,
         lit("Not found (code: 404): no batch job"),
         kBothCalls},
        {"PollConnectionReset",
         {{{"match", kStatusPath}, {"action", "reset"}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kPolledOnce,
         "500[0-9]: .+",
         kBothCalls,
         lit(sandboxHost() + " closed the connection without an answer")},
        {"PollAnswerTruncated",
         {{{"match", kStatusPath},
           {"action", "truncate"},
           {"status", 200},
           {"body", outcome(rejected, std::nullopt).dump()}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         kPolledOnce,
         "50[01][0-9]: .+",
         kBothCalls,
         lit("the answer from " + sandboxHost() + " was cut short (transfer closed with ") + "[0-9]+" +
             lit(" bytes remaining to read)")},
        // A UPO that cannot be saved once the job is done: the cause says what the service
        // holds and how to fetch the UPO again.
        {"UpoNotBase64",
         {{{"match", kStatusPath}, {"status", 200}, {"body", outcome(rejected, "PD94bWw=\n!").dump()}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         concat({kPolledOnce, handWrittenLines()}),
         lit("illegal base64 data at input byte 9"),
         kBothCalls,
         lit("the service finished the upload; --upload-id ") + kUuid + lit(" fetches the UPO again")},
        {"UpoNotBase64OfAcceptedInvoices",
         {{{"match", kStatusPath}, {"status", 200}, {"body", outcome(accepted, "PD94bWw=\n!").dump()}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{out}"}),
         concat({kPolledOnce, acceptedLines, {lit("Session id:   S-7")}}),
         lit("illegal base64 data at input byte 9"),
         kBothCalls,
         lit("the invoices were accepted (KSeF numbers " + kAcceptedA + ", " + kAcceptedB + "); --upload-id ") + kUuid +
             lit(" fetches the UPO again")},
        // The UPO's file is checked before anything is sent.
        {"OutputFileNotWritable",
         {{{"match", kStatusPath}, {"status", 200}, {"body", outcome(rejected, "PD94bWw=").dump()}}},
         keysAnd({"--in-file", "{in}", "--out-file", "{dir}"}),
         {},
         lit("open {dir}: is a directory"),
         {}},
        {"OutputFolderMissing",
         {},
         keysAnd({"--in-file", "{in}", "--out-file", "{dir}/no/such/dir/upo.xml"}),
         {},
         lit("open {dir}/no/such/dir/upo.xml: no such file or directory"),
         {}},
    };
}

// UploadBatch already brings in gtest's Test class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class UploadBatchFailure : public UploadBatch, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(UploadBatchFailure, OneErrorLineAndStatusTwo) {
    // This folder must outlive the call below, because the program reads the batch from it.
    ScratchDir inputs;
    expectFailure("--upload-batch", GetParam(), threeInvoices(inputs));
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores, or gtest refuses it.
INSTANTIATE_TEST_SUITE_P(Rows, UploadBatchFailure, ::testing::ValuesIn(failureRows()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace upload_e2e
