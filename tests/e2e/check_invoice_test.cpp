// --check-invoice and the uploads' --check as the real program: the problem lines and their
// count, the status, and that a file which fails the check never reaches the service.
#include <nlohmann/json.hpp>

#include "upload_test_support.hpp"

namespace upload_e2e {
namespace {

using nlohmann::json;

// Runs the program through run() and compares its output with the requests that received()
// reports, so a test can show both what was said and that nothing was sent. broken() writes an
// invoice with two known errors into the caller's folder, and brokenLines() gives the lines
// expected for it under a path or an entry name. A plain check prints its findings to standard
// output with a count; an upload with --check puts a finding on standard error and stops.
class CheckInvoice : public UploadTest {
protected:
    // The sandbox's invoice with a seller NIP whose check digit is wrong and a date to come.
    static std::string broken(ScratchDir& dir) {
        // find gives npos when the sample no longer holds the text, and replace then throws, so a
        // changed sample fails here at once.
        std::string invoice = readBytes(sample("invoice.xml"));
        // The weights 6, 5, 7, 2, 3, 4, 5, 6, 7 over 526025027 sum to 169, and 169 mod 11 is 4, so
        // the last digit 4 was right and 5 is wrong. The length stays the same, which keeps the
        // columns of the rest.
        invoice.replace(invoice.find("5260250274"), 10, "5260250275");
        // The tag is part of the search, so a date elsewhere in the invoice is not changed. The
        // year 2999 stays in the future whenever the test runs.
        invoice.replace(invoice.find("<P_1>2026-12-01"), 15, "<P_1>2999-12-01");
        const std::string path = dir.file("broken.xml");
        writeBytes(path, invoice);
        return path;
    }
    static std::string brokenLines(const std::string& file) {
        // Line and column come from the layout of the sample invoice: a line added near its top
        // moves both positions.
        return file + ":11:7: Podmiot1/DaneIdentyfikacyjne/NIP \"5260250275\" is not a valid NIP\n" + file +
               ":33:5: Fa/P_1 2999-12-01 is later than today\n";
    }
    static std::vector<std::string> pathsOf(const json& log) {
        // Keeps the order of the log, so a comparison also checks which request came first.
        std::vector<std::string> paths;
        for (const auto& request : log) paths.push_back(request["path"].get<std::string>());
        return paths;
    }
};

TEST_F(CheckInvoice, ACleanInvoiceHasNoProblem) {
    const auto r = run({"--check-invoice", "--in-file", sample("invoice.xml")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The count is printed even when it is zero, so a finished check never ends in silence.
    EXPECT_EQ(r.out, "0 problems\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(received().size(), 0u);
}

TEST_F(CheckInvoice, ABrokenInvoiceHasEachProblemOnALine) {
    ScratchDir dir;
    const std::string file = broken(dir);
    const auto r = run({"--check-invoice", "--in-file", file});
    EXPECT_EQ(r.status, 2);
    // Problems found are a result and not a failure of the run: they go to standard output and
    // standard error stays empty, though the status is 2.
    EXPECT_EQ(r.out, brokenLines(testkit::exePath(file)) + "2 problems\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(received().size(), 0u);
}

TEST_F(CheckInvoice, ABatchNamesTheEntryOfEachProblem) {
    ScratchDir dir;
    const std::string zip = dir.file("batch.zip");
    // The same sample is packed under two names to make a duplicate. The later entry is the one
    // reported, with the first named in the text, so the order of this list matters.
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                               {"broken.xml", broken(dir)},
                               {"again.xml", sample("batch/invoice-1.xml")}}));
    const auto r = run({"--check-invoice", "--in-file", zip});
    EXPECT_EQ(r.status, 2);
    // Inside an archive the entry name stands where a single file has its path. Two problems in
    // broken.xml and one in again.xml make 3.
    EXPECT_EQ(r.out, brokenLines("broken.xml") +
                         "again.xml:35:5: the same seller NIP, RodzajFaktury and P_2 as \"invoice-1.xml\"\n"
                         "3 problems\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CheckInvoice, ACleanBatchHasNoProblem) {
    ScratchDir dir;
    const std::string zip = dir.file("batch.zip");
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                               {"invoice-2.xml", sample("batch/invoice-2.xml")},
                               {"invoice-3.xml", sample("batch/invoice-3.xml")}}));
    const auto r = run({"--check-invoice", "--in-file", zip});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0 problems\n");
}

TEST_F(CheckInvoice, AFileThatCannotBeReadIsAnError) {
    ScratchDir dir;
    const auto r = run({"--check-invoice", "--in-file", dir.file("missing.xml")});
    // Unlike a failed check, a file that cannot be opened is reported on standard error and no
    // count is printed.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ERR: "), std::string::npos);
    const auto none = run({"--check-invoice"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "ERR: input file not specified\n");
}

TEST_F(CheckInvoice, AnUploadWithCheckSendsNothingWhenTheFileFails) {
    ScratchDir dir;
    const std::string file = broken(dir);
    const auto r = run(withKeys("--upload-invoice", {"--in-file", file, "--out-file", dir.file("upo.xml"), "--check"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The file has two problems, but the upload names just the first.
    EXPECT_EQ(r.err, "ERR: " + testkit::exePath(file) +
                         ":11:7: Podmiot1/DaneIdentyfikacyjne/NIP \"5260250275\" is not a valid NIP\n");
    EXPECT_EQ(received().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("upo.xml")));
    // Without --check the same file goes to the service, which judges it.
    const auto sent = run(withKeys("--upload-invoice", {"--in-file", file, "--out-file", dir.file("upo.xml")}));
    // Shows that --check alone held the file back: the same bytes without it reach the upload
    // address.
    EXPECT_EQ(pathsOf(received()).front(), "/api/box/upload/invoice") << sent.out << sent.err;
}

TEST_F(CheckInvoice, AnUploadWithCheckOfACleanFileSendsAsBefore) {
    ScratchDir dir;
    const auto r = run(withKeys("--upload-invoice",
                                {"--in-file", sample("invoice.xml"), "--out-file", dir.file("upo.xml"), "--check"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(linesMatch(r.out, concat({{"Upload id:    " + kUuid, lit("Waiting for results...")},
                                          acceptedLines("FV/12/2026"),
                                          {R"(Session id:   \S+)",
                                           lit("UPO saved to: " + testkit::exePath(dir.file("upo.xml"))), "Done"}})));
    // The id is taken from the printed text and then looked for in the request path, which ties
    // what the user sees to what was sent.
    const std::string uploadId = capture(r.out, "Upload id:    (\\S+)");
    const json log = received();
    EXPECT_EQ(pathsOf(log),
              (std::vector<std::string>{"/api/box/upload/invoice", "/api/box/upload/invoice/" + uploadId}));
    // Stops the test before log[0] would reach into an empty log.
    ASSERT_FALSE(log.empty());
    // The checked file must be sent byte for byte, not as some form rewritten by the check.
    EXPECT_EQ(json::parse(log[0]["body"].get<std::string>())["invoiceData"],
              util::base64Encode(readBytes(sample("invoice.xml"))));
}

TEST_F(CheckInvoice, ABatchUploadWithCheckSendsNothingWhenAnEntryFails) {
    ScratchDir dir;
    const std::string zip = dir.file("batch.zip");
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                               {"again.xml", sample("batch/invoice-1.xml")}}));
    const auto r = run(withKeys("--upload-batch", {"--in-file", zip, "--check"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Each entry is valid alone, so this failure needs the comparison between the entries of the
    // batch.
    EXPECT_EQ(r.err, "ERR: again.xml:35:5: the same seller NIP, RodzajFaktury and P_2 as \"invoice-1.xml\"\n");
    EXPECT_EQ(received().size(), 0u);
}

TEST_F(CheckInvoice, ABatchUploadWithCheckOfACleanBatchSends) {
    ScratchDir dir;
    const std::string zip = dir.file("batch.zip");
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")},
                               {"invoice-2.xml", sample("batch/invoice-2.xml")}}));
    const auto r = run(withKeys("--upload-batch", {"--in-file", zip, "--check"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string uploadId = capture(r.out, "Upload id:    (\\S+)");
    // One request sends the batch and one asks for its result; the check adds none.
    EXPECT_EQ(pathsOf(received()),
              (std::vector<std::string>{"/api/box/upload/batch", "/api/box/upload/batch/" + uploadId}));
}

TEST_F(CheckInvoice, ABatchUploadWithCheckOfAMissingFileSendsNothing) {
    ScratchDir dir;
    const auto r = run(withKeys("--upload-batch", {"--in-file", dir.file("none.zip"), "--check"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The reason after the path is the system's own text, so just the part before it is compared.
    EXPECT_TRUE(r.err.starts_with("ERR: open " + testkit::exePath(dir.file("none.zip")) + ": ")) << r.err;
    EXPECT_EQ(received().size(), 0u);
}

TEST_F(CheckInvoice, AnInvoiceWithCheckIsNotABatch) {
    // A ZIP given to --upload-invoice is checked as one invoice: it is no XML.
    ScratchDir dir;
    const std::string zip = dir.file("batch.zip");
    ASSERT_TRUE(buildZip(zip, {{"invoice-1.xml", sample("batch/invoice-1.xml")}}));
    const auto r = run(withKeys("--upload-invoice", {"--in-file", zip, "--check"}));
    EXPECT_EQ(r.status, 2);
    // The position and the parser's message are left open; what counts is that the path of the
    // archive is named and not an entry in it.
    EXPECT_NE(r.err.find("ERR: " + testkit::exePath(zip) + ":"), std::string::npos) << r.err;
    EXPECT_EQ(received().size(), 0u);
}

}  // namespace
}  // namespace upload_e2e
