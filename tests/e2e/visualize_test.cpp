// The two rendering commands run as the real program against a fake service on kFakePort
// (the port of the origin compiled into brisval-cli-fake).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"

namespace {

namespace fs = std::filesystem;

// The same number goes to both commands: the invoice test expects it in the body as
// invoiceKsefNumber, the UPO test expects it to be left out.
const std::string kKsef = "5265877635-20260115-0100A1B2C3D4-E5";
// One text for either missing credential: the rows "no key" and "no key id" below both expect
// exactly this.
const std::string kMissing = "ERR: required parameters are missing (env, key-id or key)\n";
// A rendering with bytes that no text handling would leave alone.
constexpr char kPdfBytes[] = "%PDF-1.7\r\n\0\xff\xfe binary \n\r\x80";
// The length is given because the literal holds a NUL: built from the bare pointer, the string
// would end after the 10 bytes of "%PDF-1.7\r\n". The - 1 drops the terminator the compiler adds,
// which leaves 24 bytes.
const std::string kPdf(kPdfBytes, sizeof kPdfBytes - 1);

// GoogleTest builds a new fixture for each test, so each starts with its own server, its own
// scratch directory and a freshly written invoice. Replies are queued on server_ first, then run()
// starts the program, then the recorded requests and the files are examined.
class Visualize : public ::testing::Test {
protected:
    // The program inherits this process's umask, so it is fixed here; the file mode checked in
    // OfflineInvoiceAsPdf depends on it. If writing the input fails, the fatal assertion keeps the
    // test body from running.
    void SetUp() override {
        ::umask(022);
        input_ = path("faktura.xml");
        ASSERT_TRUE(util::writeFile(input_, invoice_));
    }
    // Names a file in the directory that run() also uses as working directory, so "faktura.html"
    // on the command line and path("faktura.html") here are the same file.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // args is taken by value because the program's path is inserted in front of it; callers list
    // only the options.
    testkit::ProcessResult run(std::vector<std::string> args) const {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-fake"));
        return testkit::runProcess(args, dir_.string());
    }

    // With exceptions off, a body that is not JSON becomes a discarded value. That equals no
    // expected object, so a comparison fails as an ordinary test failure instead of a thrown parse
    // error.
    static nlohmann::json bodyOf(const testkit::RecordedRequest& r) {
        return nlohmann::json::parse(r.body, nullptr, false);
    }

    // The port cannot be chosen freely here, as the program under test has it built in; tests
    // running at the same time would compete for it.
    testkit::FakeServer server_{e2e::kFakePort};
    testkit::ScratchDir scratch_;
    // Must stay below scratch_: members are initialised in the order of their declaration, and
    // this one reads scratch_.path().
    fs::path dir_ = scratch_.path();
    std::string input_;
    // Holds multi-byte Polish letters and a lone 0xFF, which is not valid UTF-8. The tests expect
    // the base64 of exactly these bytes, so any re-encoding of the input on its way to the service
    // shows up as a different body.
    const std::string invoice_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura>żółć \xff</Faktura>\n";
};

// A reader of standard output that has gone (`| head -1`) neither ends the run nor changes
// its outcome: the file is still written, and a failure still reaches standard error.
TEST_F(Visualize, ClosedStandardOutputIsIgnored) {
    if (testkit::underLauncher()) GTEST_SKIP() << "SIGPIPE is a POSIX matter; the launcher itself would meet it";
    server_.enqueue({200, kPdf, "application/pdf"});
    const std::string out = path("faktura.pdf");
    // The program's path is written out here because these runs bypass run(), which would have
    // added it. Both runs share the list, so the second, failing one finds the PDF of the first
    // already in place.
    const std::vector<std::string> args{testkit::buildPath("brisval-cli-fake"),
                                        "--invoice-visualize",
                                        "--key-id",
                                        "id",
                                        "--key",
                                        "s3cret",
                                        "--in-file",
                                        input_,
                                        "--format",
                                        "pdf",
                                        "--out-file",
                                        out};
    auto r = testkit::runProcessWithClosedStdout(args, dir_.string());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // A file that is missing or cannot be read turns into the word "unreadable", which differs
    // from the expected bytes and so fails with a clear message.
    EXPECT_EQ(util::readFile(out).value_or("unreadable"), kPdf);

    // The second half covers the other outcome: with nobody reading standard output, a failing run
    // must still give status 2 rather than die of the signal.
    server_.enqueue({500, R"({"code":500,"description":"Awaria"})", "application/json"});
    r = testkit::runProcessWithClosedStdout(args, dir_.string());
    // Compares just the five characters of the prefix, so this test does not depend on how the
    // message goes on.
    EXPECT_EQ(r.err.substr(0, 5), "ERR: ");
    EXPECT_EQ(r.status, 2);
}

TEST_F(Visualize, OfflineInvoiceAsPdf) {
    server_.enqueue({200, kPdf, "application/pdf"});
    const std::string out = path("faktura.pdf");
    // The language is given in lower case and expected in two forms: "EN" in the printed line,
    // "en" in the request body. The format behaves the same way, "PDF" and "pdf".
    const auto r = run({"--invoice-visualize", "--key-id", "id", "--key", "s3cret", "--in-file", input_, "--format",
                        "pdf", "--lang", "en", "--out-file", out});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Output format:   PDF\nOutput language: EN\nInvoice visualization saved to: " +
                         testkit::exePath(out) + "\nDone\n");
    EXPECT_EQ(r.status, 0);

    const auto requests = server_.requests();
    // Fatal, because the lines below index the first request, and that would be undefined
    // behaviour on an empty vector.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/invoice/visualize");
    // HTTP Basic authentication: the key id and the key are joined by a colon and then encoded as
    // one string.
    EXPECT_EQ(requests[0].header("Authorization"), "Basic " + util::base64Encode("id:s3cret"));
    // Without a KSeF number: offline, and neither the number nor a template name.
    EXPECT_EQ(bodyOf(requests[0]), (nlohmann::json{{"offline", true},
                                                   {"invoiceData", util::base64Encode(invoice_)},
                                                   {"outputFormat", "pdf"},
                                                   {"outputLanguage", "en"}}));

    EXPECT_EQ(util::readFile(out).value_or("unreadable"), kPdf);
    // The mask 0777 removes the file type bits and leaves the permissions. With the umask from
    // SetUp, a file created with 0666 ends up as 0666 & ~022 = 0644; one left readable by its
    // owner alone would fail.
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Visualize, InvoiceWithKsefNumberAsHtmlOnTheTestEnvironment) {
    server_.enqueue({200, "<html>faktura</html>", "text/html"});
    const std::string out = path("faktura.html");
    // The input and output are bare names here, resolved against the working directory, and the
    // output name is printed back as given. Without --lang the language is Polish, and --env test
    // moves the request from /api to /api-test.
    const auto r = run({"--invoice-visualize", "--env", "test", "--key-id", "id", "--key", "k", "--ksef-number", kKsef,
                        "--in-file", "faktura.xml", "--format", "html", "--out-file", "faktura.html"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Output format:   HTML\nOutput language: PL\nInvoice visualization saved to: faktura.html\nDone\n");
    EXPECT_EQ(r.status, 0);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api-test/invoice/visualize");
    // Giving a KSeF number changes two things against the offline case: offline turns false and
    // invoiceKsefNumber appears.
    EXPECT_EQ(bodyOf(requests[0]), (nlohmann::json{{"offline", false},
                                                   {"invoiceKsefNumber", kKsef},
                                                   {"invoiceData", util::base64Encode(invoice_)},
                                                   {"outputFormat", "html"},
                                                   {"outputLanguage", "pl"}}));
    EXPECT_EQ(util::readFile(out).value_or("unreadable"), "<html>faktura</html>");
}

TEST_F(Visualize, UpoIgnoresTheKsefNumberAndReplacesAnExistingFile) {
    server_.enqueue({200, kPdf, "application/pdf"});
    const std::string out = path("upo.pdf");
    // The old file is far longer than the new one, 4096 bytes against 24, so writing over it
    // without truncating would leave a tail of x and fail the comparison below.
    ASSERT_TRUE(util::writeFile(out, std::string(4096, 'x')));
    const auto r = run({"--upo-visualize", "--key-id", "id", "--key", "k", "--ksef-number", kKsef, "--in-file", input_,
                        "--format", "pdf", "--out-file", out});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Output format:   PDF\nOutput language: PL\nUPO visualization saved to: " + testkit::exePath(out) +
                         "\nDone\n");
    EXPECT_EQ(r.status, 0);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/invoice/upo/visualize");
    // The whole object is compared, so an extra field fails too: this is what proves that the KSeF
    // number given above is not sent.
    EXPECT_EQ(
        bodyOf(requests[0]),
        (nlohmann::json{{"upoData", util::base64Encode(invoice_)}, {"outputFormat", "pdf"}, {"outputLanguage", "pl"}}));
    EXPECT_EQ(util::readFile(out).value_or("unreadable"), kPdf);
}

TEST_F(Visualize, EmptyInputIsSentAsEmptyText) {
    // Replaces the invoice written by SetUp with a file of no bytes, which must count as valid
    // input and not as a missing one.
    ASSERT_TRUE(util::writeFile(input_, ""));
    // The service's page is written unchanged (JSON in its place is no page: see
    // AnAnswerThatIsNoRenderingSavesNothing).
    server_.enqueue({200, "<html>\r\n\xff\x80 page</html>", "text/html"});
    const auto r = run({"--upo-visualize", "--key-id", "id", "--key", "k", "--in-file", input_, "--format", "html",
                        "--lang", "en", "--out-file", "upo.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fallback "absent" keeps two cases apart: a field that is there but empty gives "", a
    // field left out gives "absent" and fails.
    EXPECT_EQ(bodyOf(requests[0]).value("upoData", std::string("absent")), "");
    EXPECT_EQ(util::readFile(path("upo.html")).value_or("unreadable"), "<html>\r\n\xff\x80 page</html>");
}

TEST_F(Visualize, ServiceErrorsEndInOneErrorLine) {
    struct Row {
        const char* name;
        testkit::Reply reply;
        std::string err;
    };
    // The printed code comes from the body, not from the HTTP status: the first row answers 400
    // but shows 120. Without details the last ": " goes as well. An empty error body has neither
    // code nor description, hence code 0 and two spaces after "ERR:", with the status moved to the
    // cause line.
    const std::vector<Row> rows{
        {"error with details",
         {400, R"({"error":{"code":120,"description":"Nieprawidłowa faktura","details":"bad xml"}})"},
         "ERR: Nieprawidłowa faktura (code: 120): bad xml\n"},
        {"error without details",
         {401, R"({"error":{"code":401,"description":"Unauthorized"}})"},
         "ERR: Unauthorized (code: 401)\n"},
        {"empty error body",
         {500, "", ""},
         "ERR:  (code: 0)\n  cause: the service answered 500 Internal Server Error with an empty body\n"},
        {"empty success body",
         {200, "", "application/pdf"},
         "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The server lives through all rows, so its record is emptied to make the count of 1 below
        // hold for each row. That count also shows that a failed request, even a 500, is not
        // repeated here.
        server_.clearRequests();
        server_.enqueue(row.reply);
        const std::string out = path("never.pdf");
        const auto r = run({"--invoice-visualize", "--key-id", "id", "--key", "k", "--in-file", input_, "--format",
                            "pdf", "--out-file", out});
        // The two format lines are printed before the answer is known, so they appear in failing
        // runs too; the "saved" and "Done" lines do not.
        EXPECT_EQ(r.out, "Output format:   PDF\nOutput language: PL\n");
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(server_.requests().size(), 1u);
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Visualize, ChecksComeInOrderAndSendNothing) {
    const std::string formatLines = "Output format:   PDF\nOutput language: PL\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    };
    // Each row passes the checks before the one it tests and may break later ones; the message
    // shows which came first. The order is credentials, proxy, input file name, format, output
    // file name, reading the input. "default format", for instance, names a missing file and no
    // output, yet the format is reported. formatLines is expected only once all options have
    // passed.
    const std::vector<Row> rows{
        // The credentials come first, even when everything else is missing too.
        {"no key", {"--invoice-visualize", "--key-id", "id"}, "", kMissing},
        {"no key id",
         {"--upo-visualize", "--key", "k", "--in-file", "x", "--format", "pdf", "--out-file", "o"},
         "",
         kMissing},
        {"proxy of blanks",
         {"--upo-visualize", "--key-id", "id", "--key", "k", "--proxy", "   "},
         "",
         "ERR: 5001: Nieprawidłowy parametr wejściowy funkcji\n"},
        {"proxy without scheme",
         {"--invoice-visualize", "--key-id", "id", "--key", "k", "--proxy", "localhost:8080"},
         "",
         "ERR: 5001: Nieprawidłowy parametr wejściowy funkcji\n  cause: proxy URL must include scheme and host\n"},
        {"no input file",
         {"--invoice-visualize", "--key-id", "id", "--key", "k", "--format", "pdf"},
         "",
         "ERR: input file not specified\n"},
        {"default format",
         {"--invoice-visualize", "--key-id", "id", "--key", "k", "--in-file", "missing.xml"},
         "",
         "ERR: unsupported output format: xml\n"},
        {"csv",
         {"--upo-visualize", "--key-id", "id", "--key", "k", "--in-file", "x", "--format", "csv"},
         "",
         "ERR: unsupported output format: csv\n"},
        {"json",
         {"--invoice-visualize", "--key-id", "id", "--key", "k", "--in-file", "x", "--format", "json"},
         "",
         "ERR: unsupported output format: json\n"},
        {"no output file",
         {"--upo-visualize", "--key-id", "id", "--key", "k", "--in-file", "x", "--format", "pdf"},
         "",
         "ERR: output file not specified\n"},
        {"unreadable input",
         {"--invoice-visualize", "--key-id", "id", "--key", "k", "--in-file", "missing.xml", "--format", "pdf",
          "--out-file", "o.pdf"},
         formatLines,
         "ERR: open missing.xml: no such file or directory\n"},
        {"input is a directory",
         {"--upo-visualize", "--key-id", "id", "--key", "k", "--in-file", ".", "--format", "pdf", "--out-file",
          "o.pdf"},
         formatLines,
         "ERR: read .: is a directory\n"},
    };
    // No reply is queued for these runs, as none of them may get as far as a request.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = run(row.args);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 2);
    }
    // Checked once after the loop: the server's record is not cleared between rows, so a request
    // from any of them would show here.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(fs::exists(path("o.pdf")));
}

TEST_F(Visualize, OutputThatCannotBeWritten) {
    const std::string formatLines = "Output format:   HTML\nOutput language: PL\n";
    struct Row {
        const char* name;
        std::string outFile, err;
    };
    // The three paths fail to open for different reasons: a parent that does not exist, a target
    // that is itself a directory, and a parent that is a regular file, the faktura.xml written by
    // SetUp.
    const std::vector<Row> rows{
        {"missing directory", "no/such/dir/out.html", "ERR: open no/such/dir/out.html: no such file or directory\n"},
        {"a directory", ".", "ERR: open .: is a directory\n"},
        {"below a file", "faktura.xml/out.html", "ERR: open faktura.xml/out.html: not a directory\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A reply is needed per row because the output is opened only after the service has
        // answered; a bad output path does not save the request.
        server_.enqueue({200, "<html/>", "text/html"});
        const auto r = run({"--invoice-visualize", "--key-id", "id", "--key", "k", "--in-file", input_, "--format",
                            "html", "--out-file", row.outFile});
        EXPECT_EQ(r.out, formatLines);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 2);
    }
    // One request per row, three in all, so a file that cannot be written does not cause a second
    // request.
    EXPECT_EQ(server_.requests().size(), rows.size());
}

// A successful answer that is no rendering saves nothing and fails the run: the service's error
// record as that error, JSON or an HTML page where a PDF was asked with a cause that names what
// came. An output file that was there stays as it was.
TEST_F(Visualize, AnAnswerThatIsNoRenderingSavesNothing) {
    struct Row {
        const char* name;
        std::string format;
        testkit::Reply reply;
        std::string err;
    };
    const std::string k5004 = "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format\n";
    // The kind of answer is judged against the format asked for, and the status 200 does not
    // settle it. The service's own error record keeps its code and text and gains a cause line;
    // the other two become error 5004 with the received Content-Type in the cause.
    const std::vector<Row> rows{
        {"an error record",
         "pdf",
         {200, R"({"error":{"code":120,"description":"Nieprawidłowa faktura","details":"bad xml"}})"},
         "ERR: Nieprawidłowa faktura (code: 120): bad xml\n"
         "  cause: the service answered 200 with its error record where a PDF was asked\n"},
        {"an HTML page for a PDF",
         "pdf",
         {200, "<!DOCTYPE html><html>Sign in</html>", "text/html"},
         k5004 +
             "  cause: the service answered 200 with an HTML page (Content-Type: text/html) where a PDF was asked\n"},
        {"JSON for HTML",
         "html",
         {200, R"({"page":"none"})", "application/json"},
         k5004 + "  cause: the service answered 200 with JSON (Content-Type: application/json) where an HTML page was "
                 "asked\n"},
    };
    for (const auto& row : rows) {
        // Both commands must treat the answers alike, so three rows make six runs. The reply is
        // queued inside this loop, one for each run.
        for (const std::string command : {"--invoice-visualize", "--upo-visualize"}) {
            SCOPED_TRACE(std::string(row.name) + " " + command);
            server_.enqueue(row.reply);
            const std::string out = path("rendering." + row.format);
            // Written again before every run, so each one is checked against a file known to be
            // intact and not against what the run before it left.
            ASSERT_TRUE(util::writeFile(out, "the earlier rendering"));
            const auto r = run({command, "--key-id", "id", "--key", "k", "--in-file", input_, "--format", row.format,
                                "--out-file", out});
            EXPECT_EQ(r.err, row.err);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out.find("saved"), std::string::npos) << r.out;
            // The fallback is an empty string, so an output file that was deleted fails here just
            // like one that was overwritten.
            EXPECT_EQ(util::readFile(out).value_or(""), "the earlier rendering");
        }
    }
}

}  // namespace
