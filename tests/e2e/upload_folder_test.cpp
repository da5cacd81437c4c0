// --upload-folder as the real program against the sandbox: each file of the folder checked,
// skipped or sent with an outcome of its own, its UPO beside the others, one line per file and
// the count; a run that lost an answer, and its rerun, never send a file twice.
#include <filesystem>

#include "upload_test_support.hpp"

namespace upload_e2e {
namespace {

// Runs the folder upload as a separate process over a scratch input folder, output folder and
// journal, then checks the exit status, the summary lines and how many uploads the sandbox logged.
// The runs of a test share one journal, passed in the environment, so a later run can skip what an
// earlier one sent. Tests fill the input folder with renumbered copies of one sample invoice, run,
// and often run again. The upload count adds up over the runs of a test, so a rerun that sends
// nothing leaves it unchanged.
class UploadFolder : public UploadTest {
protected:
    // Differs from run() of the base class by naming the test's own journal, so that a later run
    // of the same test sees what an earlier one recorded.
    testkit::ProcessResult runJ(std::vector<std::string> args) {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        return testkit::runProcess(args, {}, {"TZ=Europe/Warsaw", "BRISVAL_JOURNAL=" + testkit::exePath(journal_)});
    }
    testkit::ProcessResult uploadFolder() {
        return runJ(withKeys("--upload-folder", {"--in-dir", in_, "--out-dir", out_}));
    }
    // Status polls are left out: they are GETs, and their path goes on with the upload id. A
    // request answered by an injected fault is counted too.
    std::size_t posts() {
        std::size_t n = 0;
        for (const auto& entry : received())
            n += entry["method"] == "POST" && entry["path"] == "/api/box/upload/invoice";
        return n;
    }
    // The sample invoice under another number (its own duplicate key).
    void invoiceNumbered(const std::string& name, const std::string& number, const std::string& grossAmount = {}) {
        std::string bytes = readBytes(sample("invoice.xml"));
        // 10 is the length of the sample's number; the new one may be shorter, such as FV/1/2026.
        // If the sample no longer held this number, find would give npos and replace would throw.
        bytes.replace(bytes.find("FV/12/2026"), 10, number);
        if (!grossAmount.empty()) {
            // 6 is the length of the opening tag, so the range replaced is the amount alone and
            // both tags stay.
            const auto at = bytes.find("<P_15>") + 6;
            bytes.replace(at, bytes.find("</P_15>") - at, grossAmount);
        }
        writeBytes(inFile(name), bytes);
    }

    std::string inFile(const std::string& name) const { return in_ + "/" + name; }
    std::string outFile(const std::string& name) const { return out_ + "/" + name; }

    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    ScratchDir dir_;
    std::string journal_ = dir_ / "journal.sqlite3";
    std::string in_ = dir_ / "in";
    std::string out_ = dir_ / "out";

    void SetUp() override {
        UploadTest::SetUp();
        std::filesystem::create_directories(in_);
        std::filesystem::create_directories(out_);
    }
};

TEST_F(UploadFolder, EachFileHasItsOwnOutcomeAndOnlyTheNewOnesAreSent) {
    // One accepted before, by --upload-invoice.
    invoiceNumbered("a-before.xml", "FV/1/2026");
    // The single upload goes through the same journal, which is what lets the folder run skip this
    // file.
    const auto before = runJ(withKeys("--upload-invoice", {"--in-file", inFile("a-before.xml")}));
    ASSERT_EQ(before.status, 0) << before.err;
    invoiceNumbered("b-new.xml", "FV/2/2026");
    // A bad amount does not stop the file from being sent; the service rejects it. The malformed
    // file below is stopped before sending, so of the two only this one adds to posts().
    invoiceNumbered("c-rejected.xml", "FV/3/2026", "not a number");
    writeBytes(inFile("d-malformed.xml"), "<Faktura");
    // The folder holds five files but the summary counts four: this one is passed over without a
    // line.
    writeBytes(inFile("notes.txt"), "not an invoice");
    ASSERT_EQ(posts(), 1u);

    const auto r = uploadFolder();
    // Accepted and skipped files alone give 0, as the rerun below shows; here a rejected and an
    // invalid file make it 2.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(posts(), 3u);  // b and c
    // Only the summary is compared. Without its heading, find gives npos and substr throws, which
    // fails the test.
    const std::string tail = r.out.substr(r.out.find("Files:\n"));
    EXPECT_TRUE(linesMatch(
        tail, {lit("Files:"), lit("  a-before.xml: skipped, accepted before"),
               "  b-new.xml: accepted, KSeF number " + kKsef + ", UPO " + escapeRegex(testkit::exePath(outFile("b-new.xml-upo.xml"))) +
                   ", https://qr\\.ksef\\.mf\\.gov\\.pl/invoice/5260250274/01-12-2026/[A-Za-z0-9_-]{43}",
               "  c-rejected.xml: rejected, status 4\\d\\d .*", "  d-malformed.xml: not valid, .*d-malformed\\.xml:1:\\d+: .*",
               lit("4 files: 1 accepted, 1 skipped, 1 rejected, 1 not valid, 0 failed")}))
        << tail;
    EXPECT_TRUE(std::filesystem::exists(outFile("b-new.xml-upo.xml")));
    EXPECT_FALSE(std::filesystem::exists(outFile("c-rejected.xml-upo.xml")));
    EXPECT_TRUE(std::filesystem::exists(inFile("b-new.xml")));  // nothing of the folder moved

    // The rerun sends only the rejected one again: the accepted are skipped.
    writeBytes(inFile("d-malformed.xml"), "");
    std::filesystem::remove(inFile("d-malformed.xml"));
    // Once both failing files are gone, the folder holds only accepted invoices, so the rerun can
    // end with 0 and the count stays at 3.
    std::filesystem::remove(inFile("c-rejected.xml"));
    const auto again = uploadFolder();
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(linesMatch(again.out.substr(again.out.find("Files:\n")),
                           {lit("Files:"), lit("  a-before.xml: skipped, accepted before"),
                            lit("  b-new.xml: skipped, accepted before"),
                            lit("2 files: 0 accepted, 2 skipped, 0 rejected, 0 not valid, 0 failed")}))
        << again.out;
    EXPECT_EQ(posts(), 3u);
}

TEST_F(UploadFolder, AnInvoiceExportedAgainIsSkipped) {
    ASSERT_EQ(runJ(withKeys("--upload-invoice", {"--in-file", sample("invoice.xml")})).status, 0);
    std::string bytes = readBytes(sample("invoice.xml"));
    // One timestamp changes, 20 characters for 20. The bytes differ while seller, kind and number
    // stay the same, so a comparison of file contents would not find this duplicate.
    bytes.replace(bytes.find("2026-12-01T08:00:00Z"), 20, "2026-12-01T20:00:00Z");
    writeBytes(inFile("again.xml"), bytes);
    const auto r = uploadFolder();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Skipped:      the invoice with seller NIP 5260250274, RodzajFaktury VAT and P_2 "
                         "\"FV/12/2026\" was sent already"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(posts(), 1u);
}

// A fault at the start of a file's upload: the file's outcome, the others still sent, and a
// rerun that never sends a file twice.
TEST_F(UploadFolder, AFaultAtTheStartLeavesTheFileUnknownAndTheRerunSendsNothingTwice) {
    struct Row {
        const char* name;
        nlohmann::json fault;
        std::string line;  // the first file's summary line
        std::size_t rerunPosts;  // the service's uploads after the rerun
    };
    // With times 1 the fault hits only the first upload, that of a.xml, and b.xml goes through.
    // Both requests are logged, which makes 2, and the rerun must add none.
    const std::vector<Row> rows{
        {"5xx", {{"match", "/api/box/upload/invoice"}, {"method", "POST"}, {"status", 503}, {"times", 1}},
         "  a.xml: outcome unknown, upload id " + kUuid, 2},
        {"answer lost", {{"match", "/api/box/upload/invoice"}, {"method", "POST"}, {"action", "reset"}, {"times", 1}},
         "  a.xml: outcome unknown, upload id " + kUuid, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the state that SetUp() gives is rebuilt here. With the
        // journal of the previous row, a.xml and b.xml would be skipped at once, as they carry the
        // same numbers again. In the first row there is no journal yet, and remove then just
        // returns false.
        ASSERT_TRUE(sandbox_->reset());
        std::filesystem::remove(journal_);
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        std::filesystem::remove_all(in_);
        std::filesystem::create_directories(in_);
        invoiceNumbered("a.xml", "FV/1/2026");
        invoiceNumbered("b.xml", "FV/2/2026");
        fault(row.fault);
        const auto r = uploadFolder();
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_TRUE(linesMatch(r.out.substr(r.out.find("Files:\n")),
                               {lit("Files:"), row.line, "  b\\.xml: accepted, .*",
                                lit("2 files: 1 accepted, 0 skipped, 0 rejected, 0 not valid, 1 failed")}))
            << r.out;
        const auto again = uploadFolder();
        // Still 2 although nothing counts as failed: a file skipped with an unknown outcome keeps
        // the run from ending with 0, unlike one skipped as accepted.
        EXPECT_EQ(again.status, 2) << again.out;
        EXPECT_TRUE(linesMatch(again.out.substr(again.out.find("Files:\n")),
                               {lit("Files:"), lit("  a.xml: skipped, sent before, outcome unknown"),
                                lit("  b.xml: skipped, accepted before"),
                                lit("2 files: 0 accepted, 2 skipped, 0 rejected, 0 not valid, 0 failed")}))
            << again.out;
        EXPECT_EQ(posts(), row.rerunPosts);
    }
}

TEST_F(UploadFolder, AUpoFileThereAlreadyIsNeverReplaced) {
    invoiceNumbered("a.xml", "FV/1/2026");
    // The UPO's name is the input file's name with "-upo.xml" added. The zero uploads below show
    // that the name is checked before the invoice is sent.
    writeBytes(outFile("a.xml-upo.xml"), "mine");
    const auto r = uploadFolder();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readBytes(outFile("a.xml-upo.xml")), "mine");
    EXPECT_EQ(posts(), 0u);
    EXPECT_NE(r.out.find("  a.xml: not sent, "), std::string::npos) << r.out;
}

// A run killed while it waits for the first file's outcome, and its rerun: the first file
// unknown and skipped, the others sent once each; nothing goes twice.
TEST_F(UploadFolder, AKilledRunAndItsRerunSendNothingTwice) {
    invoiceNumbered("a.xml", "FV/1/2026");
    invoiceNumbered("b.xml", "FV/2/2026");
    invoiceNumbered("c.xml", "FV/3/2026");
    // The first upload's status answer stalls.
    fault({{"match", "/box/upload/invoice/"}, {"action", "stall"}, {"seconds", 20}});
    // The kill comes after 4 seconds, well inside the 20-second stall, so the upload has gone out
    // but its outcome has not come back. KILL cannot be caught: the rerun has only what the
    // journal held by then.
    std::vector<std::string> args{"/usr/bin/timeout", "-s", "KILL", "4"};
    // The process started here is timeout, so the launcher has to be placed by hand in front of
    // the program under test.
    if (testkit::underLauncher()) args.push_back(std::getenv("BRISVAL_E2E_LAUNCHER"));
    for (const std::string& arg : {testkit::buildPath("brisval-cli-sandbox"), std::string("--upload-folder"),
                                   std::string("--key-id"), std::string("demo"), std::string("--key"),
                                   std::string("demo-key"), std::string("--in-dir"), in_, std::string("--out-dir"),
                                   out_})
        args.push_back(testkit::exePath(arg));
    const auto killed = testkit::runProcess(args, {}, {"BRISVAL_JOURNAL=" + testkit::exePath(journal_)});
    // 137 is 128 plus 9, the number of SIGKILL: the run was killed and did not end by itself.
    ASSERT_EQ(killed.status, 137) << killed.out << killed.err;
    ASSERT_EQ(posts(), 1u) << killed.out;

    const auto rerun = uploadFolder();
    EXPECT_EQ(rerun.status, 2) << rerun.out << rerun.err;
    EXPECT_TRUE(linesMatch(rerun.out.substr(rerun.out.find("Files:\n")),
                           {lit("Files:"), lit("  a.xml: skipped, sent before, outcome unknown"),
                            "  b\\.xml: accepted, .*", "  c\\.xml: accepted, .*",
                            lit("3 files: 2 accepted, 1 skipped, 0 rejected, 0 not valid, 0 failed")}))
        << rerun.out;
    // One upload from the killed run, for a.xml, and two from the rerun, for b.xml and c.xml.
    EXPECT_EQ(posts(), 3u);
}

}  // namespace
}  // namespace upload_e2e
