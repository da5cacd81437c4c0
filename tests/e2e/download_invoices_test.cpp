// --download-invoices end to end: the sandbox's archive in every format and pattern, and
// crafted archives from a fake service for name clashes, missing files and unsafe names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "download_common.hpp"
#include "fake_service.hpp"
#include "sandbox_suite.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/fault_proxy.hpp"
#include "util/base64.hpp"
#include "util/regex.hpp"

namespace {

using namespace downloads_e2e;
using testkit::FakeServer;
using testkit::Reply;

// name -> bytes of every regular file directly in dir.
std::map<std::string, std::string> filesIn(const std::string& dir) {
    // Keys are bare file names, so tests can compare a whole folder with an expected map in one
    // step. Subfolders are left out, which is why leftover staging folders need a check of their
    // own, stagingLeft.
    std::map<std::string, std::string> out;
    std::error_code ec;
    // With ec given, a folder that does not exist yields an empty map instead of an exception.
    // Tests of runs that fail early can therefore ask for its files without knowing whether the
    // program got as far as creating it.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file()) continue;
        const auto name = entry.path().filename().string();
        // A file that cannot be read is still listed, with empty bytes, so a comparison fails on
        // its contents and not on a missing name.
        out[name] = slurp(entry.path().string()).value_or("");
    }
    return out;
}

// Returns the permission bits together with set-user-id, set-group-id and sticky, or 0 when stat
// fails. A missing path therefore shows up as a mismatch against 0644 or 0755 and needs no
// separate check.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// ---- the sandbox ----

class DownloadInvoicesSandbox : public e2e::SandboxSuite {
protected:
    // GoogleTest calls this once, before the first test of the suite, so the tests share what it
    // starts. A test that looks at recorded requests must consider those of its own earlier runs,
    // as the PDF test does with clearReceived.
    static void SetUpTestSuite() { startSandbox({"--ready-after", "0", "--quiet"}); }

    void SetUp() override {
        // A fatal failure inside the base SetUp returns from that function alone. The macro turns
        // it into a return from this one too, before sandbox_ is used below.
        ASSERT_NO_FATAL_FAILURE(SandboxSuite::SetUp());
        auto stored = sandbox_->invoices();
        ASSERT_TRUE(stored) << stored.error().message();
        // The archive is asked for as the buyer (Subject2 by default), so the invoices where this
        // firm is the buyer are the ones a run must deliver. Their names and issue dates are later
        // used to work out the expected file names.
        for (const auto& s : *stored)
            if (s["buyer"]["name"] == "Przykładowa Firma Testowa sp. z o.o.") bought_[s["ksefNumber"]] = s;
        // The tests below have 32 written into their counts, for example 33 files with the index.
        // If the seeded data changes, this stops them here rather than in many unclear mismatches.
        ASSERT_EQ(bought_.size(), 32u);
    }

    // Puts the command, the range of the last 90 days up to today and the output folder in front
    // of args, and runWithKey then puts the credentials in front of those. Callers add just the
    // options they are about, such as --format. The dates are UTC dates, and the program runs with
    // TZ=UTC, so both sides mean the same days.
    testkit::ProcessResult download(const std::string& outDir, std::vector<std::string> args) {
        args.insert(args.begin(), {"--download-invoices", "--env", "test", "--range-from", utcDate(-90), "--range-to",
                                   utcDate(0), "--out-dir", outDir});
        return runWithKey("brisval-cli-sandbox", std::move(args));
    }

    // The extracted archive of the default run: "<ksef>.xml" -> invoice XML.
    std::map<std::string, std::string> extracted() {
        // This does a real download into a folder of its own, so a test can compare it with a
        // second run into another folder of dir_. The checks are EXPECT because the ASSERT macros
        // return without a value and cannot be used in a function that returns one.
        const std::string outDir = dir_ / "plain";
        auto r = download(outDir, {});
        EXPECT_EQ(r.status, 0) << r.err;
        auto files = filesIn(outDir);
        files.erase("_metadata.json");
        return files;
    }

    std::map<std::string, nlohmann::json> bought_;  // KSeF number -> archive record
    ScratchDir dir_;
};

TEST_F(DownloadInvoicesSandbox, DefaultsKeepTheExtractedFilesAndReadNoMetadata) {
    // None of the three levels exists yet, so the run has to create the parents as well as the
    // folder itself.
    const std::string outDir = dir_ / "a/b/c";
    auto r = download(outDir, {});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);

    // The directory as the program names it, as a literal part of the pattern.
    const std::string shownDir =
        std::regex_replace(testkit::exePath(outDir), std::regex(R"([.\\()\[\]{}*+?^$|])"), R"(\$&)");
    // regex_match must cover the whole output, so this fixes the lines, their order and the
    // absence of others. The captured group has the form of a version 4 UUID: the third block
    // starts with 4 and the fourth with 8, 9, a or b. Being random, it cannot be compared with a
    // constant and is checked against the requests instead.
    const std::regex expected(
        "Time range:           " + utcDate(-90) + " - " + utcDate(0) +
        "\nSubject type:         Subject2\n"
        "Invoices download id: ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\n"
        "Sending download request\nDownload request sent\nWaiting for results...\n"
        "Invoices downloaded, unzipping\nInvoices saved to:    " +
        shownDir + "\nDone\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, expected)) << r.out;
    const std::string id = m[1];

    for (const auto& d : {dir_ / "a", dir_ / "a/b", outDir}) EXPECT_EQ(modeOf(d), 0755u) << d;
    const auto files = filesIn(outDir);
    // 32 invoices and _metadata.json.
    EXPECT_EQ(files.size(), 33u);
    EXPECT_TRUE(files.contains("_metadata.json"));
    for (const auto& [ksef, record] : bought_) {
        ASSERT_TRUE(files.contains(ksef + ".xml")) << ksef;
        EXPECT_NE(files.at(ksef + ".xml").find("<P_2>"), std::string::npos);
    }

    auto log = sandbox_->received();
    ASSERT_TRUE(log);
    // One order and one poll are the whole exchange, with the sandbox started with --ready-after
    // 0. More entries would mean that the program polled again or sent something else.
    ASSERT_EQ(log->size(), 2u);
    EXPECT_EQ((*log)[0]["method"], "POST");
    EXPECT_EQ((*log)[0]["path"], "/api-test/box/download/invoices");
    // The log keeps a request body as a string inside its own JSON, so it is parsed a second time
    // here.
    const auto body = nlohmann::json::parse((*log)[0]["body"].get<std::string>());
    EXPECT_EQ(body["downloadId"], id);
    EXPECT_EQ(body["notify"], false);
    EXPECT_EQ(body["subjectType"], "Subject2");
    EXPECT_EQ(body["range"]["from"], utcDate(-90) + "T00:00:00Z");
    // downloadId, notify, subjectType and range are the four members checked above, so a fifth
    // one, sent by mistake, fails here.
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ((*log)[1]["method"], "GET");
    EXPECT_EQ((*log)[1]["path"], "/api-test/box/download/invoices/" + id);
}

// What sanitising leaves of the sandbox's invoice numbers (ASCII letters, digits, "/", " ",
// "-" and ".").
std::string plainNumber(std::string number) {
    // The input "FV/12 A" becomes "FV_12_A", while "-" and "." stay. Working byte by byte is
    // enough because the numbers are ASCII. An invoice number with other characters would need the
    // program's full rules here.
    for (char& ch : number)
        if (ch == '/' || ch == ' ') ch = '_';
    return number;
}

TEST_F(DownloadInvoicesSandbox, XmlUnderEveryPatternKeepsEveryInvoiceUnderItsName) {
    // The reference comes from a plain run, keyed by KSeF number, and each renamed file is later
    // compared with it byte for byte.
    const auto originals = extracted();
    ASSERT_EQ(originals.size(), 32u);
    // A multiset and not a set: if two invoices had equal bytes, losing one of them would go
    // unseen in a set.
    std::multiset<std::string> originalBytes;
    for (const auto& [name, bytes] : originals) originalBytes.insert(bytes);

    // Seller short names from the naming rules for a few of the seeded firms; the buyer is
    // always us, whose short name is cut inside "ł" (an invalid byte, shown as U+FFFD).
    const std::map<std::string, std::string> sellerShort = {
        {"ABC Sp. z o.o.", "abc"},           {"Jan Kowalski Usługi Budowlane", "jan_kowals"},
        {"PRZEDSIĘBIORSTWO", "przedsiębio"}, {"MESA", "me"},
        {"XYZ Spółka Jawna", "xyz"},         {"Kowalski spółka komandytowo-akcyjna", "kowalski"}};
    // The letters "przyk" take five bytes and "ł" two, so a cut after the sixth byte leaves half a
    // letter, and U+FFFD itself is the three bytes EF BF BD. The underscore also ends the last hex
    // escape. Without it the "f" of "firma" would be read as a further hex digit.
    const std::string us = "przyk\xEF\xBF\xBD_firma";

    for (const std::string pattern :
         {"ksefnum", "yyyy-mm-ksefnum", "seller-num", "buyer-num", "yyyy-mm-seller-num", "yyyy-mm-buyer-num"}) {
        SCOPED_TRACE(pattern);
        const std::string outDir = dir_ / pattern;
        auto r = download(outDir, {"--format", "xml", "--file-name", pattern});
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.status, 0);
        auto files = filesIn(outDir);
        // erase returns how many entries it removed, so this checks that the index was written and
        // at the same time leaves the invoices alone in the map.
        ASSERT_TRUE(files.erase("_metadata.json"));
        std::multiset<std::string> bytes;
        for (const auto& [name, content] : files) bytes.insert(content);
        EXPECT_EQ(bytes, originalBytes) << "every invoice is kept once, unchanged";

        std::size_t numberLines = 0;
        // The ++at steps past the newline just found. Without it find would return the same place
        // for ever. The leading newline in the search text makes sure that a line starts there.
        for (std::size_t at = 0; (at = r.out.find("\nInvoice number: ", at)) != std::string::npos; ++at) ++numberLines;
        // With ksefnum the extracted name is already the final one, so there is nothing to do per
        // invoice and no line is printed. The other five patterns rename the files and print one
        // line for each of the 32.
        EXPECT_EQ(numberLines, pattern == "ksefnum" ? 0u : 32u);

        for (const auto& [ksef, record] : bought_) {
            const std::string issue = record["issueDate"];
            const std::string ym = issue.substr(0, 8);  // "yyyy-mm-"
            const std::string number = plainNumber(record["invoiceNumber"]);
            // For seller "ABC Sp. z o.o.", number "FV/1" and issue date 2026-03-05,
            // yyyy-mm-seller-num gives "2026-03-abc-FV_1.xml" and seller-num gives "abc-FV_1.xml".
            // Sellers missing from the table are skipped here. Their invoices are still covered by
            // the comparison of all bytes and the count of lines above.
            std::string name;
            if (pattern == "ksefnum") name = ksef + ".xml";
            else if (pattern == "yyyy-mm-ksefnum") name = ym + ksef + ".xml";
            else if (pattern == "buyer-num") name = us + "-" + number + ".xml";
            else if (pattern == "yyyy-mm-buyer-num") name = ym + us + "-" + number + ".xml";
            else if (auto s = sellerShort.find(record["seller"]["name"]); s != sellerShort.end())
                name = (pattern == "seller-num" ? "" : ym) + s->second + "-" + number + ".xml";
            else continue;
            ASSERT_TRUE(files.contains(name)) << name;
            EXPECT_EQ(files.at(name), originals.at(ksef + ".xml")) << name;
            // The files must have been renamed, not copied: the extracted name has to be gone.
            if (pattern != "ksefnum") {
                EXPECT_FALSE(files.contains(ksef + ".xml"));
            }
        }
    }
}

TEST_F(DownloadInvoicesSandbox, PdfWithKsefNumbersReplacesEveryXml) {
    const auto originals = extracted();
    // The reference run above has left its own requests in the log. Clearing it leaves those of
    // the PDF run for the check further down.
    ASSERT_TRUE(sandbox_->clearReceived());
    const std::string outDir = dir_ / "pdf";
    auto r = download(outDir, {"--format", "pdf"});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    // Nine lines belong to the run as a whole, the same nine that the default run prints, from
    // "Time range:" to "Done". Two more come with each invoice, "Invoice number:" and "Generating
    // PDF", so 9 + 64 = 73.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 9 + 2 * 32);
    EXPECT_TRUE(r.out.ends_with("\nGenerating PDF\nInvoices saved to:    " + testkit::exePath(outDir) + "\nDone\n"));

    auto files = filesIn(outDir);
    ASSERT_TRUE(files.erase("_metadata.json"));
    // Exactly 32 files also means that no XML stayed beside its PDF.
    EXPECT_EQ(files.size(), 32u);
    for (const auto& [ksef, record] : bought_) {
        const std::string name = ksef + ".pdf";
        ASSERT_TRUE(files.contains(name)) << name;
        EXPECT_TRUE(files.at(name).starts_with("%PDF-")) << name;
        EXPECT_EQ(modeOf(outDir + "/" + name), 0644u);
        EXPECT_NE(r.out.find("Invoice number: " + record["invoiceNumber"].get<std::string>() + "\nGenerating PDF\n"),
                  std::string::npos);
    }

    // One rendering request per invoice, each with the whole extracted file.
    auto log = sandbox_->received();
    ASSERT_TRUE(log);
    // Holds distinct KSeF numbers. A number that is not among the 32 originals makes originals.at
    // throw below, so reaching 32 here means that each invoice was sent for rendering.
    std::set<std::string> rendered;
    for (const auto& request : *log) {
        // The order and the polling are in the same log and are passed over.
        if (request["path"] != "/api-test/invoice/visualize") continue;
        const auto body = nlohmann::json::parse(request["body"].get<std::string>());
        const std::string ksef = body["invoiceKsefNumber"];
        rendered.insert(ksef);
        EXPECT_EQ(body["offline"], false);
        EXPECT_EQ(body["outputFormat"], "pdf");
        EXPECT_EQ(body["outputLanguage"], "pl");
        EXPECT_FALSE(body.contains("templateName"));
        auto xml = util::base64Decode(body["invoiceData"].get<std::string>());
        ASSERT_TRUE(xml);
        // The service must get the invoice exactly as it was extracted, since a change of even one
        // byte would make it another document.
        EXPECT_EQ(*xml, originals.at(ksef + ".xml"));
    }
    EXPECT_EQ(rendered.size(), 32u);
}

TEST_F(DownloadInvoicesSandbox, HtmlWithTheSellerPattern) {
    const std::string outDir = dir_ / "html";
    auto r = download(outDir, {"--format", "html", "--file-name", "yyyy-mm-seller-num", "--lang", "en"});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    auto files = filesIn(outDir);
    ASSERT_TRUE(files.erase("_metadata.json"));
    EXPECT_EQ(files.size(), 32u);
    for (const auto& [name, bytes] : files) {
        EXPECT_TRUE(name.ends_with(".html")) << name;
        EXPECT_NE(bytes.find("<html"), std::string::npos) << name;
    }
    for (const auto& [ksef, record] : bought_) {
        // This is a firm whose short name, "abc", is known from the naming rules. For the others
        // the test is satisfied with the count, the extension and the HTML content.
        if (record["seller"]["name"] != "ABC Sp. z o.o.") continue;
        const std::string name = record["issueDate"].get<std::string>().substr(0, 8) + "abc-" +
                                 plainNumber(record["invoiceNumber"]) + ".html";
        EXPECT_TRUE(files.contains(name)) << name;
    }
}

TEST_F(DownloadInvoicesSandbox, AnEmptyRangeUnpacksTheIndexAlone) {
    // The sandbox's archive of an empty range holds _metadata.json alone: not zero bytes.
    const std::string outDir = dir_ / "empty";
    // This does not go through download, which would put its own 90-day range in front. PDF is
    // asked for on purpose: having no invoice to render must count as success, not as an error.
    auto r = runWithKey("brisval-cli-sandbox", {"--download-invoices", "--env", "test", "--range-from", "2020-01-01",
                                                "--range-to", "2020-01-31", "--out-dir", outDir, "--format", "pdf"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(filesIn(outDir).size(), 1u);
}

// ---- crafted archives from the fake service ----

testkit::ProcessResult downloadFake(const std::string& outDir, std::vector<std::string> args) {
    // The counterpart of download for the build that talks to the fake service. A FakeServer on
    // kFakePort has to be running and loaded with replies before the call. The dates are fixed
    // because the archive is whatever the test serves.
    args.insert(args.begin(),
                {"--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--out-dir", outDir});
    return runWithKey("brisval-cli-fake", std::move(args));
}

// The three numbers differ first in the letter A, B or C, so they sort in that order. Tests rely
// on it, because the program handles invoices in order of KSeF number and the first one gets the
// plain name.
const std::string kA = "5265877635-20260305-00000000000A-01";
const std::string kB = "5265877635-20260305-00000000000B-02";
const std::string kC = "5265877635-20260305-00000000000C-03";

TEST(DownloadInvoicesFake, TwoInvoicesOfOneNameAreBothKept) {
    ScratchDir dir;
    // Both sellers shorten to "abc" despite the different case, and the index gives both invoices
    // the number FV/1, so both want "abc-FV_1.xml". The XML of B says "FV/1 (B)" instead, which
    // shows where each text comes from: the printed line follows the XML, the file name follows
    // the index.
    FakeServer server(kFakePort);
    // B is listed first; A still takes the plain name, as the lower KSeF number.
    serve(server, zipOf({{kA + ".xml", invoiceXml("FV/1")},
                         {kB + ".xml", invoiceXml("FV/1 (B)")},
                         {"_metadata.json",
                          metadataOf({record(kB, "FV/1", "ABC Sp. z o.o."), record(kA, "FV/1", "ABC sp. z o.o.")})}},
                        dir));
    const std::string outDir = dir / "out";

    auto r = downloadFake(outDir, {"--file-name", "seller-num"});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Invoice number: FV/1\nInvoice number: FV/1 (B)\nInvoices saved to:"), std::string::npos)
        << r.out;
    auto files = filesIn(outDir);
    // Every run writes the index, so the tests drop it to compare the invoice files alone.
    files.erase("_metadata.json");
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"abc-FV_1.xml", invoiceXml("FV/1")},
                                                         {"abc-FV_1-" + kB + ".xml", invoiceXml("FV/1 (B)")}}));
}

// The report tells of each invoice what the archive's index says; an index it cannot read
// changes nothing of the run: its files, lines and status are those of the run without one.
TEST(DownloadInvoicesFake, AnIndexTheReportCannotReadChangesNothingOfTheRun) {
    // The same damaged index is used twice. The pass without --report sets what the run looks
    // like, and the pass with it must show the same files, stderr and status.
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported);
        ScratchDir dir;
        FakeServer server(kFakePort);
        serve(server, zipOf({{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", "{\"invoices\": [tru"}}, dir));
        std::vector<std::string> args;
        if (reported) args = {"--report", dir / "report.json"};
        const auto r = downloadFake(dir / "out", args);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(filesIn(dir / "out"),
                  (std::map<std::string, std::string>{{kA + ".xml", invoiceXml("FV/1")},
                                                      {"_metadata.json", "{\"invoices\": [tru"}}));
        if (reported) {
            const auto report = nlohmann::json::parse(slurp(dir / "report.json").value_or("{}"));
            ASSERT_EQ(report["invoices"].size(), 1u);
            // The KSeF number is known even without a readable index, whereas the seller would
            // have to come from it and is therefore null.
            EXPECT_EQ(report["invoices"][0]["ksefNumber"], kA);
            EXPECT_TRUE(report["invoices"][0]["seller"].is_null());
        }
    }
}

TEST(DownloadInvoicesFake, ANewNameNeverReplacesTheFileOfAnInvoiceStillWaiting) {
    ScratchDir dir;
    FakeServer server(kFakePort);
    // The first invoice's new name is the second one's extracted file.
    const std::string first = "1111111111-20261217-00000000000A-01";
    // This equals the first invoice's seller "1234563218", a dash and its number
    // "20261217-239A2ADAC3BA-49". The first invoice is handled first, as it sorts lower, while
    // this one's XML still waits under the wanted name. A plain rename would destroy it, so the
    // first invoice must add its own KSeF number.
    const std::string second = "1234563218-20261217-239A2ADAC3BA-49";
    serve(server, zipOf({{first + ".xml", invoiceXml("20261217-239A2ADAC3BA-49")},
                         {second + ".xml", invoiceXml("FV/2")},
                         {"_metadata.json", metadataOf({record(first, "20261217-239A2ADAC3BA-49", "1234563218"),
                                                        record(second, "FV/2", "Zeta")})}},
                        dir));
    const std::string outDir = dir / "out";
    auto r = downloadFake(outDir, {"--file-name", "seller-num"});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Invoice number: 20261217-239A2ADAC3BA-49\nInvoice number: FV/2\n"), std::string::npos)
        << r.out;
    auto files = filesIn(outDir);
    files.erase("_metadata.json");
    // The second invoice then gets its own new name with its own bytes, which proves that its file
    // was still intact when its turn came.
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {second + "-" + first + ".xml", invoiceXml("20261217-239A2ADAC3BA-49")},
                         {"zeta-FV_2.xml", invoiceXml("FV/2")}}));
}

TEST(DownloadInvoicesFake, AVeryLongInvoiceNumberIsCutToOneFileName) {
    ScratchDir dir;
    FakeServer server(kFakePort);
    // 253 characters, 257 bytes. The Polish letter fills the room to the byte (255 bytes and
    // 254 UTF-16 units in all); the character after it fits neither count.
    const std::string number = std::string(245, 'F') + "\u0105\U0001F600" + std::string(6, '9');
    // The second, ordinary invoice shows that the run carries on normally after the shortened
    // name.
    serve(server, zipOf({{kA + ".xml", invoiceXml(number)},
                         {kB + ".xml", invoiceXml("FV/2")},
                         {"_metadata.json", metadataOf({record(kA, number, "ABC"), record(kB, "FV/2", "ABC")})}},
                        dir));
    const std::string outDir = dir / "out";
    auto r = downloadFake(outDir, {"--file-name", "seller-num", "--format", "pdf"});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    auto files = filesIn(outDir);
    files.erase("_metadata.json");
    // "abc-" and ".pdf" leave 247 bytes for the number: the character at the limit is not split.
    EXPECT_EQ(files,
              (std::map<std::string, std::string>{{"abc-" + std::string(245, 'F') + "\u0105.pdf", "%PDF-1.4 " + kA},
                                                  {"abc-FV_2.pdf", "%PDF-1.4 " + kB}}));
}

TEST(DownloadInvoicesFake, AnIndexEntryWithoutItsXmlStopsAtThatEntry) {
    ScratchDir dir;
    FakeServer server(kFakePort);
    // The archive holds A and C while the index names A, B and C. The gap is in the middle so that
    // the test sees both sides of it: work done before the failure and work not reached.
    serve(server, zipOf({{kA + ".xml", invoiceXml("FV/1")},
                         {kC + ".xml", invoiceXml("FV/3")},
                         {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC"), record(kB, "FV/2", "ABC"),
                                                        record(kC, "FV/3", "ABC")})}},
                        dir));
    const std::string outDir = dir / "out";
    auto r = downloadFake(outDir, {"--file-name", "seller-num", "--format", "pdf"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("ERR: ")) << r.err;
    // The message names the XML file that was looked for, as the program itself spells the path.
    EXPECT_NE(r.err.find(testkit::exePath(outDir + "/" + kB + ".xml")), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.ends_with("Invoice number: FV/1\nGenerating PDF\n")) << r.out;
    auto files = filesIn(outDir);
    files.erase("_metadata.json");
    // A is finished and stays as a PDF. C was extracted but its turn never came, so it is left as
    // XML and is not lost with the failed run.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"abc-FV_1.pdf", "%PDF-1.4 " + kA},
                                                         {kC + ".xml", invoiceXml("FV/3")}}));
}

TEST(DownloadInvoicesFake, AnUnsafeKsefNumberIsRefusedBeforeItsFilesAreTouched) {
    // Each of them sorts before the well-formed number, so it is the first entry handled.
    for (const std::string name : {"../victim", "..", "", "<dir>/victim"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        // The absolute path can be built only now, because each pass has a scratch directory of
        // its own. The others are used as they stand. "." and "/" come before the digit "5" in
        // ASCII, so such names sort ahead of kA.
        const std::string unsafe = name == "<dir>/victim" ? dir / "victim" : name;
        FakeServer server(kFakePort);
        serve(server,
              zipOf({{kA + ".xml", invoiceXml("FV/1")},
                     {"_metadata.json", metadataOf({record(unsafe, "FV/9", "ABC"), record(kA, "FV/1", "ABC")})}},
                    dir));
        // This is the file that "../victim" would reach from the output folder once ".xml" is
        // added, and the absolute path as well. It must be neither read, rendered nor removed.
        spill(dir / "victim.xml", invoiceXml("outside"));
        const std::string outDir = dir / "out";
        auto r = downloadFake(outDir, {"--format", "pdf"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ERR: invalid KSeF number in _metadata.json: \"" + unsafe + "\"\n");
        EXPECT_EQ(r.out.find("Invoice number:"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(dir / "victim.xml"), invoiceXml("outside"));
        EXPECT_FALSE(slurp(dir / "victim.pdf").has_value());
        // No rendering request at all, not even for the well-formed kA: the run stops at the first
        // entry.
        for (const auto& request : server.requests()) EXPECT_NE(request.target, "/api/invoice/visualize");
    }
}

TEST(DownloadInvoicesFake, ChecksComeInTheirOrder) {
    ScratchDir dir;
    FakeServer server(kFakePort);
    spill(dir / "file", "x");
    // Most cases have more than one mistake, and err names the one that must be reported first.
    // The arguments are complete because downloadFake would fill in the range and the folder whose
    // absence is being tested.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first case lacks a range and has a bad format, and the range wins. The second has a
    // range in the future and no folder. The csv and json cases lack a folder as well, but the
    // format is checked before it. In the last one "file" is a regular file, so creating
    // "file/sub" fails at "file", and the message names that part.
    const std::vector<Case> cases = {
        {{"--download-invoices", "--format", "csv"}, "time range not specified"},
        {{"--download-invoices", "--range-from", utcDate(2), "--range-to", utcDate(3)}, "invalid time range"},
        {{"--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--format", "csv"},
         "unsupported output format: csv"},
        {{"--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--format", "json"},
         "unsupported output format: json"},
        {{"--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31"},
         "output directory not specified"},
        {{"--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--out-dir",
          dir / "file/sub"},
         "mkdir " + testkit::exePath(dir / "file") + ": not a directory"},
    };
    for (const auto& c : cases) {
        auto r = runWithKey("brisval-cli-fake", c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERR: " + c.err + "\n");
    }
    // All of these are found before anything is sent. A check moved behind the order would leave a
    // request here.
    EXPECT_TRUE(server.requests().empty());
}

TEST(DownloadInvoicesFake, AnOrderTheServiceDoesNotTakeFails) {
    ScratchDir dir;
    FakeServer server(kFakePort);
    // The HTTP status is a success and the refusal is in the body, so looking at the status alone
    // would miss it. The run must stop before "Download request sent" and must not poll for an
    // archive that will never come.
    server.enqueue(Reply(200, R"({"result":false})"));
    const std::string outDir = dir / "out";
    auto r = downloadFake(outDir, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.ends_with("Sending download request\n")) << r.out;
    EXPECT_EQ(r.err, "ERR: the service did not accept the download request\n");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(filesIn(outDir).empty());
}

// ---- repeated runs: what an earlier run saved is kept, and so is every file in the way ----

class DownloadAgain : public ::testing::Test {
protected:
    // The fake service serves an archive of the given invoices (KSeF number, invoice number),
    // all of seller "abc"; each run of the program uses the journal of this test.
    testkit::ProcessResult runWith(const std::vector<std::pair<std::string, std::string>>& invoices,
                                   std::vector<std::string> args, const std::string& journal = {}) {
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<nlohmann::json> records;
        for (const auto& [ksef, number] : invoices) {
            entries.emplace_back(ksef + ".xml", invoiceXml(number));
            records.push_back(record(ksef, number, "ABC sp. z o.o."));
        }
        entries.emplace_back("_metadata.json", metadataOf(records));
        // The server lives for one call, so its request list belongs to this run alone and the
        // port is free again for the next one.
        FakeServer server(kFakePort);
        serve(server, zipOf(entries, dir_));
        // The program is started directly and not through run, which passes TZ=UTC as the whole
        // list of extra variables and has no place for the journal. The credentials and the path
        // of the executable are therefore repeated here.
        args.insert(args.begin(), {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key",
                                   "--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31",
                                   "--out-dir", outDir_, "--file-name", "seller-num"});
        // An empty journal argument means the file of this test, shared by its runs so that a
        // later one can know what an earlier one saved. Any other value goes to the program as it
        // is, such as "off".
        const std::string named = journal.empty() ? testkit::exePath(journal_) : journal;
        auto r = testkit::runProcess(args, {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + named});
        // Set anew for each run, so renders_ is the number of renderings of the latest run and not
        // a running total.
        renders_ = 0;
        for (const auto& request : server.requests()) renders_ += request.target == "/api/invoice/visualize";
        return r;
    }

    std::map<std::string, std::string> files() {
        auto all = filesIn(outDir_);
        all.erase("_metadata.json");
        return all;
    }

    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration. The journal lies beside the output folder,
    // not in it, so it never appears in files().
    ScratchDir dir_;
    std::string outDir_ = dir_ / "out";
    std::string journal_ = dir_ / "journal.sqlite3";
    int renders_ = 0;
};

TEST_F(DownloadAgain, ARerunRendersOnlyTheNewInvoice) {
    auto first = runWith({{kA, "FV/1"}, {kB, "FV/2"}}, {"--format", "pdf"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(renders_, 2);
    // The fake rendering of one invoice has the same bytes each time, so the contents could not
    // tell a kept file from one written again. The time stamp can.
    const auto before = std::filesystem::last_write_time(outDir_ + "/abc-FV_1.pdf");

    auto again = runWith({{kA, "FV/1"}, {kB, "FV/2"}, {kC, "FV/3"}}, {"--format", "pdf"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(renders_, 1);
    const std::string out = testkit::exePath(outDir_);
    // When the program names the folder differently from this machine, it runs under wine and
    // joins paths with a backslash.
    const char sep = out != outDir_ ? '\\' : '/';
    EXPECT_NE(again.out.find("Invoice number: FV/1\nAlready saved as " + out + sep +
                             "abc-FV_1.pdf\nInvoice number: "
                             "FV/2\nAlready saved as " +
                             out + sep +
                             "abc-FV_2.pdf\nInvoice number: FV/3\n"
                             "Generating PDF\nInvoices saved to:"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.pdf", "%PDF-1.4 " + kA},
                                                           {"abc-FV_2.pdf", "%PDF-1.4 " + kB},
                                                           {"abc-FV_3.pdf", "%PDF-1.4 " + kC}}));
    EXPECT_EQ(std::filesystem::last_write_time(outDir_ + "/abc-FV_1.pdf"), before);

    // A file deleted since is made again; one changed since is no longer the saved one: it
    // is kept, and the invoice goes beside it.
    std::filesystem::remove(outDir_ + "/abc-FV_1.pdf");
    spill(outDir_ + "/abc-FV_2.pdf", "edited by hand");
    auto third = runWith({{kA, "FV/1"}, {kB, "FV/2"}, {kC, "FV/3"}}, {"--format", "pdf"});
    ASSERT_EQ(third.status, 0) << third.err;
    // A's file is missing and B's has other bytes, so those two are rendered. C is unchanged and
    // is skipped.
    EXPECT_EQ(renders_, 2);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.pdf", "%PDF-1.4 " + kA},
                                                           {"abc-FV_2.pdf", "edited by hand"},
                                                           {"abc-FV_2-" + kB + ".pdf", "%PDF-1.4 " + kB},
                                                           {"abc-FV_3.pdf", "%PDF-1.4 " + kC}}));
}

TEST_F(DownloadAgain, XmlRenamedBeforeIsKeptToo) {
    ASSERT_EQ(runWith({{kA, "FV/1"}}, {}).status, 0);
    // The archive brings FV/1 again, although its file was renamed by the first run. It has to be
    // recognised under its new name, or a second copy would appear.
    auto again = runWith({{kA, "FV/1"}, {kB, "FV/2"}}, {});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Invoice number: FV/1\nAlready saved as "), std::string::npos) << again.out;
    // The archive's fresh copy of the saved invoice does not stay behind.
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.xml", invoiceXml("FV/1")},
                                                           {"abc-FV_2.xml", invoiceXml("FV/2")}}));
}

TEST_F(DownloadAgain, AFileOfAnotherInvoiceOrOfTheUserIsNeverReplaced) {
    // January's FV/1 of seller "abc" was saved by an earlier run; February brings another FV/1
    // from a seller of the same short name. The user keeps a file of their own under FV/2's name.
    ASSERT_EQ(runWith({{kA, "FV/1"}}, {"--format", "pdf"}).status, 0);
    spill(outDir_ + "/abc-FV_2.pdf", "the user's own");
    auto r = runWith({{kB, "FV/1"}, {kC, "FV/2"}}, {"--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both invoices are new and neither file in the way has the bytes they would get. Both are
    // therefore rendered, and both end up under the name with their KSeF number.
    EXPECT_EQ(renders_, 2);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.pdf", "%PDF-1.4 " + kA},
                                                           {"abc-FV_1-" + kB + ".pdf", "%PDF-1.4 " + kB},
                                                           {"abc-FV_2.pdf", "the user's own"},
                                                           {"abc-FV_2-" + kC + ".pdf", "%PDF-1.4 " + kC}}));
}

TEST_F(DownloadAgain, ARenderingInAnotherLanguageIsNotTheSavedOne) {
    ASSERT_EQ(runWith({{kA, "FV/1"}}, {"--format", "pdf", "--lang", "en"}).status, 0);
    // The counts tell the three runs apart: 1 for the first, 0 for the repeat in the same
    // language, and 1 again when the language changes, because an English rendering does not
    // answer for a Polish one.
    EXPECT_EQ(renders_, 1);
    ASSERT_EQ(runWith({{kA, "FV/1"}}, {"--format", "pdf", "--lang", "en"}).status, 0);
    EXPECT_EQ(renders_, 0);
    // The fake service renders every language alike: the Polish file is the English one's
    // bytes, so it counts as saved once rendered.
    auto pl = runWith({{kA, "FV/1"}}, {"--format", "pdf", "--lang", "pl"});
    ASSERT_EQ(pl.status, 0) << pl.err;
    EXPECT_EQ(renders_, 1);
    // "Generating PDF" stands before "Already saved as", so the file was recognised by comparing
    // the new rendering with it. An invoice known from the journal has no "Generating PDF" line in
    // between.
    EXPECT_NE(pl.out.find("Invoice number: FV/1\nGenerating PDF\nAlready saved as "), std::string::npos) << pl.out;
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.pdf", "%PDF-1.4 " + kA}}));
}

TEST_F(DownloadAgain, TheFolderThroughALinkIsTheSameFolder) {
    if (testkit::underLauncher()) GTEST_SKIP() << "the link is made for a Linux process";
    ASSERT_EQ(runWith({{kA, "FV/1"}}, {"--format", "pdf"}).status, 0);
    std::filesystem::create_directory_symlink(outDir_, dir_ / "link");
    const std::string real = outDir_;
    // The spelling differs in two ways, by the symbolic link and by the trailing "/.", and still
    // means the same folder. If saved files were looked up by the text of the path, the invoice
    // would be rendered again.
    outDir_ = dir_ / "link/.";
    auto again = runWith({{kA, "FV/1"}}, {"--format", "pdf"});
    // Put back before the assertion that may leave the test, so the final check looks through the
    // real path.
    outDir_ = real;
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(renders_, 0);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.pdf", "%PDF-1.4 " + kA}}));
}

TEST_F(DownloadAgain, OneBlockedNameDoesNotStopTheRest) {
    // The user's files under both names of FV/1; FV/2 comes after it.
    ASSERT_TRUE(std::filesystem::create_directories(outDir_));
    // Both the plain name and the one with the KSeF number are taken, so the third choice, the
    // same with "-2", has to be used. The run still ends with status 0 and goes on to FV/2.
    spill(outDir_ + "/abc-FV_1.pdf", "mine");
    spill(outDir_ + "/abc-FV_1-" + kA + ".pdf", "mine too");
    auto r = runWith({{kA, "FV/1"}, {kB, "FV/2"}}, {"--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.pdf", "mine"},
                                                           {"abc-FV_1-" + kA + ".pdf", "mine too"},
                                                           {"abc-FV_1-" + kA + "-2.pdf", "%PDF-1.4 " + kA},
                                                           {"abc-FV_2.pdf", "%PDF-1.4 " + kB}}));
}

TEST_F(DownloadAgain, WithoutAJournalOnlyAFileOfTheSameBytesCountsAsSaved) {
    ASSERT_TRUE(std::filesystem::create_directories(outDir_));
    spill(outDir_ + "/abc-FV_1.xml", invoiceXml("FV/1"));  // exactly what would be written
    spill(outDir_ + "/abc-FV_2.xml", "another file");
    spill(outDir_ + "/abc-FV_3.pdf", "%PDF-1.4 " + kC);  // exactly the rendering
    // For XML the bytes to be written are known without the service, so FV/1 is recognised at
    // once. The file in the way of FV/2 differs, and the invoice goes beside it.
    auto xml = runWith({{kA, "FV/1"}, {kB, "FV/2"}}, {}, "off");
    ASSERT_EQ(xml.status, 0) << xml.err;
    EXPECT_NE(xml.out.find("Invoice number: FV/1\nAlready saved as "), std::string::npos) << xml.out;
    auto pdf = runWith({{kC, "FV/3"}}, {"--format", "pdf"}, "off");
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(renders_, 1);  // without a journal only the rendering tells
    EXPECT_NE(pdf.out.find("Invoice number: FV/3\nGenerating PDF\nAlready saved as "), std::string::npos) << pdf.out;
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"abc-FV_1.xml", invoiceXml("FV/1")},
                                                           {"abc-FV_2.xml", "another file"},
                                                           {"abc-FV_2-" + kB + ".xml", invoiceXml("FV/2")},
                                                           {"abc-FV_3.pdf", "%PDF-1.4 " + kC}}));
}

// ---- a run never loses or replaces a file that was in its folder before it started ----

const std::string kD = "5265877635-20260305-00000000000D-04";

// No staging folder of a run stays behind.
bool stagingLeft(const std::string& dir) {
    // Needed beside filesIn, which does not list folders. A missing folder counts as having
    // nothing left.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename().string().starts_with(".brisval-staging-")) return true;
    return false;
}

// The archive of the second run: three invoices and a file of no invoice; its index also
// names kD, which the archive lacks.
std::string secondArchive(const ScratchDir& dir) {
    // The entries cover different fates in the second run: A and B were already delivered by the
    // first one, C is new, notes.txt is no invoice, and kD is a promise of the index without a
    // file.
    return zipOf(
        {{kA + ".xml", invoiceXml("FV/1")},
         {kB + ".xml", invoiceXml("FV/2")},
         {kC + ".xml", invoiceXml("FV/3")},
         {"notes.txt", "the archive's notes"},
         {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC sp. z o.o."), record(kB, "FV/2", "ABC sp. z o.o."),
                                        record(kC, "FV/3", "ABC sp. z o.o."), record(kD, "FV/4", "ABC sp. z o.o.")})}},
        dir);
}

TEST(DownloadInvoicesFake, NoRunReplacesOrDeletesAFileThatWasThere) {
    struct Case {
        std::string format, pattern;
    };
    // Every format with both kinds of name, because xml with ksefnum is the one combination that
    // keeps the extracted names. The others rename or render and so go through more steps that
    // could harm a file.
    const Case cases[] = {{"xml", "ksefnum"},     {"xml", "seller-num"}, {"html", "ksefnum"},
                          {"html", "seller-num"}, {"pdf", "ksefnum"},    {"pdf", "seller-num"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " " + c.pattern);
        ScratchDir dir;
        const std::string outDir = dir / "out";
        const std::string journal = "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3");
        // Used twice per case with the same folder and journal, as two runs by one user would be.
        // The server ends with the call, which frees the port for the second run.
        const auto runFake = [&](std::string archive, std::vector<std::string> args) {
            FakeServer server(kFakePort);
            serve(server, std::move(archive));
            args.insert(args.begin(), {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key",
                                       "--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31",
                                       "--out-dir", outDir});
            auto r = testkit::runProcess(args, {}, {"TZ=UTC", journal});
            // make_pair takes its own copy of the requests, so they outlive the server they came
            // from.
            return std::make_pair(r, server.requests());
        };
        // The earlier run: the XML files of A and B as extracted, and its index.
        auto [first, firstRequests] = runFake(zipOf({{kA + ".xml", invoiceXml("FV/1")},
                                                     {kB + ".xml", invoiceXml("FV/2")},
                                                     {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC")})}},
                                                    dir),
                                              {});
        ASSERT_EQ(first.status, 0) << first.err;

        // The user's files under every name the second run may want for C, under the name of
        // the invoice the archive lacks, and under the name of the archive's other file.
        const bool byKsef = c.pattern == "ksefnum";
        // True when the extracted file is already the result. Such a run has no work per index
        // entry, so it does not notice that kD has no XML and ends with status 0. The other five
        // cases fail at kD with status 2, though after saving A, B and C.
        const bool final = byKsef && c.format == "xml";
        const std::string stemC = byKsef ? kC : "abc-FV_3";
        const std::string ext = "." + c.format;
        // The names C may take, in order: its own, then with its KSeF number, then counted.
        std::vector<std::string> namesC;
        if (final) namesC = {kC + ".xml", kC + "-2.xml", kC + "-3.xml"};
        else namesC = {stemC + ext, stemC + "-" + kC + ext, stemC + "-" + kC + "-2" + ext};
        // The first two names for C are blocked and the third is left free. In the final case
        // namesC[0] is the same key as kC with ".xml" and the map holds it once. Which of the two
        // texts stays makes no difference, as before is read back from the disk.
        std::map<std::string, std::string> users = {{kC + ".xml", "the user's C"},
                                                    {kD + ".xml", invoiceXml("the user's own")},
                                                    {"notes.txt", "the user's notes"},
                                                    {namesC[0], "the user's first name"},
                                                    {namesC[1], "the user's second name"}};
        for (const auto& [name, bytes] : users) spill(outDir + "/" + name, bytes);
        const auto before = filesIn(outDir);

        auto [r, requests] = runFake(secondArchive(dir), {"--format", c.format, "--file-name", c.pattern});
        const std::string missing = testkit::exePath(outDir + "/" + kD + ".xml");
        // The user has a file at exactly this path, and it must not pass for the archive's missing
        // invoice. The run reports it as absent although a file of that name is there.
        EXPECT_EQ(r.err, final ? "" : "ERR: open " + missing + ": no such file or directory\n");
        EXPECT_EQ(r.status, final ? 0 : 2);

        // Every file that was there holds what it held; the index alone is the new one.
        auto after = filesIn(outDir);
        for (const auto& [name, bytes] : before) {
            if (name == "_metadata.json") continue;
            // A file that has vanished gives an empty string here, so it is reported by name as a
            // mismatch instead of ending the test with an exception.
            EXPECT_EQ(after[name], bytes) << name;
        }
        // The first run's index named A alone, so finding kD shows that the new index has taken
        // its place.
        EXPECT_NE(after["_metadata.json"].find(kD), std::string::npos);
        EXPECT_FALSE(stagingLeft(outDir));

        // The new files: A and B beside the earlier run's XML (or that XML itself, the same
        // bytes), C at the first free name, the archive's notes beside the user's.
        std::map<std::string, std::string> expected = before;
        expected.erase("_metadata.json");
        const auto output = [&](const std::string& ksef, const std::string& number) {
            return c.format == "xml" ? invoiceXml(number) : "%PDF-1.4 " + ksef;
        };
        // For xml nothing is added for A and B, even with seller-num: the first run's files have
        // the same bytes and count as the saved ones. A rendering is a new file with another
        // extension, and its name is free.
        if (c.format != "xml") {
            expected[(byKsef ? kA : "abc-FV_1") + ext] = output(kA, "FV/1");
            expected[(byKsef ? kB : "abc-FV_2") + ext] = output(kB, "FV/2");
        }
        expected[namesC[2]] = output(kC, "FV/3");
        expected["notes-2.txt"] = "the archive's notes";
        after.erase("_metadata.json");
        EXPECT_EQ(after, expected);

        // Only the archive's invoices went to the service, never a file of the user's.
        for (const auto& request : requests) {
            if (request.target != "/api/invoice/visualize") continue;
            const auto body = nlohmann::json::parse(request.body);
            const std::string ksef = body["invoiceKsefNumber"];
            EXPECT_NE(ksef, kD);
            // For C this matters most: the user's own file has the extracted name, and its text
            // must not be what is sent. The bytes have to be those of the archive.
            EXPECT_EQ(util::base64Decode(body["invoiceData"].get<std::string>()).value_or(""),
                      invoiceXml(ksef == kA   ? "FV/1"
                                 : ksef == kB ? "FV/2"
                                              : "FV/3"));
        }
    }
}

TEST(DownloadInvoicesFake, AnXmlRunAndThenAnHtmlRunKeepTheXmlFiles) {
    // The run that lost them once: the second run extracted over the first one's files and
    // then deleted them.
    ScratchDir dir;
    const std::string outDir = dir / "out";
    // Built once and served to both runs, so the second one meets its own XML name already taken
    // by equal bytes.
    const auto archive =
        zipOf({{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC")})}}, dir);
    for (const std::string format : {"xml", "html"}) {
        FakeServer server(kFakePort);
        serve(server, archive);
        auto r = downloadFake(outDir, {"--format", format});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    auto files = filesIn(outDir);
    files.erase("_metadata.json");
    // The fake service answers with the same "%PDF-1.4 " text for HTML too, hence those bytes in
    // the .html file.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{kA + ".xml", invoiceXml("FV/1")},
                                                         {kA + ".html", "%PDF-1.4 " + kA}}));
}

TEST(DownloadInvoicesFake, AKilledRunsStagingFolderIsRemovedByTheNextRun) {
    ScratchDir dir;
    const std::string outDir = dir / "out";
    // A killed run's folder: its lock file held by nobody, an extracted file. Beside it an empty
    // one killed before its lock file was made, and folders that are not ours.
    const std::string killed = outDir + "/.brisval-staging-0badf00d";
    // The folder has contents at several levels, so removing it takes more than deleting an empty
    // directory.
    ASSERT_TRUE(std::filesystem::create_directories(killed + "/files/sub"));
    spill(killed + "/mark", "brisval-cli staging folder: removed by the next download here\n");
    spill(killed + "/lock", "");
    spill(killed + "/files/sub/" + kA + ".xml", invoiceXml("FV/1"));
    // There is neither a mark nor a lock in this one, yet it must go as well. Its name ends in
    // eight hexadecimal digits like the first one's, which "keep" and "file" below do not.
    ASSERT_TRUE(std::filesystem::create_directories(outDir + "/.brisval-staging-00000001"));
    ASSERT_TRUE(std::filesystem::create_directories(outDir + "/.brisval-staging-keep"));
    spill(outDir + "/.brisval-staging-keep/mine.txt", "not a staging folder of a run");
    spill(outDir + "/.brisval-staging-file", "a file of that name");

    FakeServer server(kFakePort);
    serve(server,
          zipOf({{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC")})}}, dir));
    auto r = downloadFake(outDir, {"--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_FALSE(std::filesystem::exists(outDir + "/.brisval-staging-00000001"));
    EXPECT_EQ(slurp(outDir + "/.brisval-staging-keep/mine.txt"), "not a staging folder of a run");
    EXPECT_EQ(slurp(outDir + "/.brisval-staging-file"), "a file of that name");
    auto files = filesIn(outDir);
    files.erase("_metadata.json");
    // The file with the staging prefix is listed because it is a regular file, and it must
    // survive. The XML of the killed run does not reappear among the results.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{kA + ".pdf", "%PDF-1.4 " + kA},
                                                         {".brisval-staging-file", "a file of that name"}}));
}

TEST(DownloadInvoicesFake, AFailedExtractionStillLeavesWhatItExtractedBesideTheUsersFiles) {
    ScratchDir dir;
    const std::string outDir = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directories(outDir));
    spill(outDir + "/" + kA + ".xml", "the user's A");
    FakeServer server(kFakePort);
    // The order of the entries matters. A comes before the illegal path and is delivered, beside
    // the user's file as "-2". B comes after it and must not appear, as extraction stops there.
    serve(server,
          zipOf({{kA + ".xml", invoiceXml("FV/1")}, {"../escape.xml", "x"}, {kB + ".xml", invoiceXml("FV/2")}}, dir));
    auto r = downloadFake(outDir, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERR: illegal file path in zip: \"../escape.xml\"\n");
    EXPECT_FALSE(stagingLeft(outDir));
    EXPECT_EQ(filesIn(outDir),
              (std::map<std::string, std::string>{{kA + ".xml", "the user's A"}, {kA + "-2.xml", invoiceXml("FV/1")}}));
    // "../escape.xml" would land here, one level above the output folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.xml"));
}

// ---- the same promise when the service fails a run, or when two runs share one folder ----

// The archive of three invoices and a file of no invoice, rendered as PDF by ksefnum.
std::string threeInvoices(const ScratchDir& dir) {
    // A run over this archive makes five requests when all goes well: the order, the archive and
    // three renderings. The fault test below numbers its steps by that.
    return zipOf({{kA + ".xml", invoiceXml("FV/1")},
                  {kB + ".xml", invoiceXml("FV/2")},
                  {kC + ".xml", invoiceXml("FV/3")},
                  {"notes.txt", "the archive's notes"},
                  {"_metadata.json",
                   metadataOf({record(kA, "FV/1", "ABC"), record(kB, "FV/2", "ABC"), record(kC, "FV/3", "ABC")})}},
                 dir);
}

// The user's files under names the run wants: an invoice's extracted name, a rendering's, the
// archive's other file's.
const std::map<std::string, std::string> kUsersFiles = {
    {kA + ".xml", "the user's A"}, {kB + ".pdf", "the user's B"}, {"notes.txt", "the user's notes"}};

// The service fails the run at one request (order, archive, a rendering) in each way a
// request can fail: no connection, an answer lost, stalled, cut short, empty or 5xx. The run
// ends with status 2, the user's files hold what they held and no staging folder stays.
TEST(DownloadInvoicesFaults, AFailedRunLeavesEveryFileThatWasThere) {
    using testkit::Fault;
    using testkit::FaultKind;
    // The service listens on a port of its own and the proxy takes kFakePort, the one the program
    // calls. Each request thus passes through the proxy, which can spoil a chosen one.
    FakeServer service;
    testkit::FaultProxy proxy(kFakePort, service.port());
    ASSERT_TRUE(proxy.listening());
    const struct {
        const char* name;
        Fault fault;
    } faults[] = {
        {"no connection", {FaultKind::Refuse, 0}},
        {"reset before the answer", {FaultKind::ResetBeforeReply, 0}},
        {"stalled, then closed", {FaultKind::Stall, 0}},
        {"cut short", {FaultKind::Truncate, 0}},
        {"500 without a body", {FaultKind::Respond, 0, Reply(500, "")}},
        {"503 with a record", {FaultKind::Respond, 0, Reply(503, R"({"error":{"code":503,"description":"Down"}})")}},
        {"200 with an empty body", {FaultKind::Respond, 0, Reply(200, "")}},
    };
    // 0: the order, 1: the archive, 2 and 4: the first and the last rendering.
    for (const int step : {0, 1, 2, 4}) {
        for (const auto& f : faults) {
            SCOPED_TRACE(fmt::format("request {}: {}", step, f.name));
            ScratchDir dir;
            const std::string outDir = dir / "out";
            std::filesystem::create_directories(outDir);
            for (const auto& [name, bytes] : kUsersFiles) spill(outDir + "/" + name, bytes);
            // Loaded again for each run, because the run before it may have stopped partway
            // through the replies.
            serve(service, threeInvoices(dir));
            // The table is constant and its faults all carry request 0, so a copy gets the step of
            // this run.
            Fault fault = f.fault;
            fault.atRequest = step;
            proxy.arm(fault);
            const auto r = testkit::runProcess(
                {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key", "--download-invoices",
                 "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--out-dir", outDir, "--format", "pdf"},
                {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3")});
            EXPECT_EQ(r.status, 2) << r.out << r.err;
            const auto after = filesIn(outDir);
            // at throws when a file of the user's is gone, so a deletion fails the test just as a
            // change does.
            for (const auto& [name, bytes] : kUsersFiles) EXPECT_EQ(after.at(name), bytes) << name;
            EXPECT_FALSE(stagingLeft(outDir));
        }
    }
}

// Two runs of one download into one folder at once: each places every file or finds it there
// with its bytes; nothing of the user's is touched and nothing is doubled.
TEST(DownloadInvoicesFaults, TwoRunsIntoOneFolderAtOnce) {
    // How the two processes interleave differs from one time to the next, so several rounds give a
    // clash more chances to show.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ScratchDir dir;
        const std::string outDir = dir / "out";
        std::filesystem::create_directories(outDir);
        for (const auto& [name, bytes] : kUsersFiles) spill(outDir + "/" + name, bytes);
        FakeServer server(kFakePort);
        // Both runs are served by this one server. Two servers could not share the port.
        serve(server, threeInvoices(dir));
        const auto runOne = [&] {
            return testkit::runProcess(
                {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key", "--download-invoices",
                 "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--out-dir", outDir, "--format", "pdf"},
                {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3")});
        };
        // launch::async makes each run start on its own thread at once. With the default policy
        // the call could be put off until get(), and the runs would follow one another. Both get()
        // calls come before the end of the scope, so the variables runOne refers to are still
        // there.
        auto first = std::async(std::launch::async, runOne);
        auto second = std::async(std::launch::async, runOne);
        const auto a = first.get(), b = second.get();
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(b.status, 0) << b.err;
        auto after = filesIn(outDir);
        after.erase("_metadata.json");
        // Each result appears once. A run that finds the other's file with the bytes it wanted
        // uses it, otherwise there would be further copies with "-2" or "-3". B has its number
        // twice in its name because the pattern is ksefnum and the user holds the plain name, so
        // the KSeF number is added to itself.
        EXPECT_EQ(after, (std::map<std::string, std::string>{{kA + ".xml", "the user's A"},
                                                             {kB + ".pdf", "the user's B"},
                                                             {"notes.txt", "the user's notes"},
                                                             {"notes-2.txt", "the archive's notes"},
                                                             {kA + ".pdf", "%PDF-1.4 " + kA},
                                                             {kB + "-" + kB + ".pdf", "%PDF-1.4 " + kB},
                                                             {kC + ".pdf", "%PDF-1.4 " + kC}}));
        EXPECT_FALSE(stagingLeft(outDir));
    }
}

}  // namespace
