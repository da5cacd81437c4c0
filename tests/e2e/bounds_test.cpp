// What a broken or hostile service can make the program hold, and for how long: documents pass
// through a file (a small peak however large they are), a record larger than any the service
// sends is refused before it is read, an endless body ends, paging that never ends stops, and
// every such end is an error line of its own. The peaks are the child's own, from its rusage.
// Runs brisval-cli-fake, which calls 127.0.0.1 on kFakePort.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "download_common.hpp"
#include "fake_service.hpp"
#include "samples.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/slow_peer.hpp"
#include "testkit/small_disk.hpp"
#include "testkit/socket_io.hpp"
#include "upload_test_support.hpp"
#include "util/regex.hpp"

namespace {

using namespace downloads_e2e;
using testkit::FakeServer;
using testkit::Reply;

// Runs the program as a child process against a peer on kFakePort and judges it by exit status,
// error text, files left behind and, in some tests, peak memory. SlowPeer writes straight to the
// socket, so a body can be gigabytes long, while FakeServer gives whole replies and records the
// requests. The peer is started before the child, and the folder and the requests are looked at
// after it has ended. Memory is compared as a difference: measuredEnvironment() goes to the
// measured run and to the baseline of startPeakKib() alike, so that the two can be subtracted.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Compared byte for byte as the first line of the error output; the cause line is appended to it,
// so its own newline belongs here.
const std::string k5004 = "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format\n";
// Both sizes sent by the test that expects this line, 300 MiB and 4096 MiB, lie above the 64 MiB
// it names.
const std::string kTooLarge =
    "  cause: the answer is larger than 64 MiB, more than the service ever sends; it was not read\n";

// Sends size bytes of fill in blocks (all of them when the client reads them); false once the
// client has gone.
bool sendBytes(int fd, std::uint64_t size, char fill) {
    // One block is built and sent again and again, so the test itself holds 1 MiB even when it
    // sends 4 GiB.
    const std::string block(kMiB, fill);
    // sent grows by a whole block even when the last piece was shorter, which still ends the loop:
    // 2.5 MiB goes out as 1, 1 and 0.5 MiB while sent reaches 3 MiB. A size of 0 sends nothing and
    // returns true.
    for (std::uint64_t sent = 0; sent < size; sent += block.size()) {
        const std::uint64_t n = std::min<std::uint64_t>(block.size(), size - sent);
        if (!testkit::socket_io::sendAll(fd, std::string_view(block.data(), n))) return false;
    }
    return true;
}

// An answer of status 200 with the type and size bytes of fill; no length announced when
// announce is false (the body ends when the connection does).
testkit::SlowPeer::Writer answer(std::string type, std::uint64_t size, char fill, bool announce = true) {
    // Captures by value, because the writer runs when a client connects, long after the parameters
    // of this call are gone.
    return [=](int fd) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\n";
        // Without this line the client cannot know the size beforehand and has to count what it
        // reads.
        if (announce) head += "Content-Length: " + std::to_string(size) + "\r\n";
        // The added empty line ends the head. The result of sendBytes is dropped on purpose: a
        // client that refuses the body hangs up in the middle, which is what some tests expect.
        if (testkit::socket_io::sendAll(fd, head + "\r\n")) sendBytes(fd, size, fill);
    };
}

// The environment of a run whose peak counts: a sanitized build keeps no freed memory aside.
std::vector<std::string> measuredEnvironment() {
    // getenv gives null when the variable is unset, and building a std::string from null is
    // undefined, hence the test for it below.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The option is put behind the caller's own ones, so that it wins over an earlier quarantine
    // size. With the variable unset the value is just ":quarantine_size_mb=0".
    return {"TZ=UTC", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=0"};
}

// What the executable holds at its start alone (its --version, in KiB): a sanitized build's
// start is a hundred megabytes, a release build's some (bench/results.md measures the
// release build's peaks whole). A run's peak is compared by what it adds to its start.
long startPeakKib() {
    // A function-local static, so the baseline run happens once, at the first call, and later
    // tests in the same process reuse its number.
    static const long peak =
        testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--version"}, {}, measuredEnvironment()).peakKib;
    return peak;
}

// A metadata download over a fixed month into m.csv in dir. The tests look for that file name to
// learn whether a failed run left output behind, so the two must change together.
testkit::ProcessResult metadata(const ScratchDir& dir, const std::vector<std::string>& env = {},
                                const testkit::ChildLimits& limits = {}) {
    std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake"),
                                  "--key-id",
                                  "demo",
                                  "--key",
                                  "demo-key",
                                  "--download-metadata",
                                  "--range-from",
                                  "2025-01-01",
                                  "--range-to",
                                  "2025-01-31",
                                  "--format",
                                  "csv",
                                  "--out-file",
                                  testkit::exePath(dir / "m.csv")};
    // The caller's entries are added to the measured environment instead of replacing it, so a run
    // with a journal setting keeps the time zone and the sanitizer option.
    std::vector<std::string> environment = measuredEnvironment();
    environment.insert(environment.end(), env.begin(), env.end());
    return testkit::runProcessLimited(argv, limits, dir.path(), environment);
}

// Asks for a PDF but never looks into it: the peer may answer with any bytes, and what counts is
// how they reach invoice.pdf.
testkit::ProcessResult visualize(const ScratchDir& dir) {
    return testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key",
                                "--invoice-visualize", "--in-file", testkit::exePath(e2e::sample("invoice.xml")),
                                "--format", "pdf", "--out-file", testkit::exePath(dir / "invoice.pdf")},
                               dir.path(), measuredEnvironment());
}

// Gives the whole content of a folder as one value, so that comparing it with an empty set also
// catches leftovers whose names the test cannot know. Subfolders are listed but not entered.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A peak is the child's own: under a launcher it would be wine's, not the program's.
#define SKIP_PEAKS_UNDER_LAUNCHER() \
    if (testkit::underLauncher()) GTEST_SKIP() << "the peak would be the launcher's"

// The body is all spaces, which JSON allows before a value, so a parser would have no syntax error
// to stop at early and the size alone must end the reading.
TEST(Bounds, AMetadataAnswerLargerThanAnyRecordIsRefusedWithASmallPeak) {
    SKIP_PEAKS_UNDER_LAUNCHER();
    struct Case {
        const char* name;
        bool announced;  // the length in the head, or a body that ends only with the connection
        std::uint64_t size;
    };
    // 300 MiB announced; and a body without a length that would go on for 4 GiB.
    for (const Case c : {Case{"announced", true, 300 * kMiB}, Case{"endless", false, 4096 * kMiB}}) {
        // Names the case in a failure message, as both cases run through the same checks.
        SCOPED_TRACE(c.name);
        testkit::SlowPeer peer(answer("application/json", c.size, ' ', c.announced), kFakePort);
        // A peer that could not start would otherwise show up as a confusing connection error of
        // the program.
        ASSERT_EQ(peer.startError(), "");
        ScratchDir dir;
        const auto r = metadata(dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, k5004 + kTooLarge);
        // Both peaks are in KiB, so 128 * 1024 is 128 MiB: twice the 64 MiB limit, yet well below
        // the 300 MiB of the smaller case. A program that held the whole body would fail here.
        EXPECT_LT(r.peakKib - startPeakKib(), 128 * 1024) << "peak " << r.peakKib << " KiB";
        EXPECT_FALSE(std::filesystem::exists(dir / "m.csv"));
    }
}

// The counterpart of the metadata test: a document may be larger than 64 MiB and must arrive
// whole, but without being held in memory.
TEST(Bounds, ARenderingOf300MiBPassesThroughAFileWithASmallPeak) {
    SKIP_PEAKS_UNDER_LAUNCHER();
    testkit::SlowPeer peer(answer("application/pdf", 300 * kMiB, '%'), kFakePort);
    ASSERT_EQ(peer.startError(), "");
    ScratchDir dir;
    const auto r = visualize(dir);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The exact size shows that nothing was cut, which the small peak alone would not tell.
    EXPECT_EQ(std::filesystem::file_size(dir / "invoice.pdf"), 300 * kMiB);
    // 64 MiB is about a fifth of the document, so even one full copy in memory breaks the bound.
    EXPECT_LT(r.peakKib - startPeakKib(), 64 * 1024) << "peak " << r.peakKib << " KiB";
}

// An archive (by Python's zipfile) of one invoice of size bytes, its metadata beside it.
std::string archiveOfOneLargeInvoice(const ScratchDir& dir, const std::string& ksef, std::uint64_t size) {
    // The archive is written to disk first and then read back as the reply body. Its text is
    // mostly one repeated letter, so deflate makes it a small fraction of size and the server can
    // hold it as a string.
    const std::string path = dir / "large.zip";
    // The script gets the path, the entry name, the size and the metadata as arguments 1 to 4. It
    // writes blocks of a little over 1 MiB and cuts the last one, even inside an element, to hit
    // size exactly: 300 MiB takes 299 whole blocks and one cut one. Only the size of the entry
    // matters to the caller, not that it is well-formed.
    const auto r = testkit::runProcess(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "path, name, size, meta = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]\n"
         "head = b'<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<Faktura><Fa><P_2>FV/1</P_2>'\n"
         "tail = b'</Fa></Faktura>\\n'\n"
         "block = b'<Opis>' + b'x' * (1 << 20) + b'</Opis>'\n"
         "with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    with z.open(name, 'w', force_zip64=True) as f:\n"
         "        f.write(head)\n"
         "        left = size - len(head) - len(tail)\n"
         "        while left > 0:\n"
         "            piece = block[:left]\n"
         "            f.write(piece)\n"
         "            left -= len(piece)\n"
         "        f.write(tail)\n"
         "    z.writestr('_metadata.json', meta)\n",
         path, ksef + ".xml", std::to_string(size), metadataOf({record(ksef, "FV/1", "ABC Sp. z o.o.")})});
    // EXPECT and not ASSERT, since an ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(path).value_or("");
}

TEST(Bounds, ADownloadOfA300MiBInvoiceHasASmallPeak) {
    SKIP_PEAKS_UNDER_LAUNCHER();
    // The same number names the entry in the archive, the record in the metadata and the file
    // looked for in the output folder.
    const std::string ksef = "5265877635-20260305-00000000000A-01";
    ScratchDir dir;
    FakeServer server(kFakePort);
    // Python runs as a process of its own before the measured one, so building the archive does
    // not count in the peak checked below.
    serve(server, archiveOfOneLargeInvoice(dir, ksef, 300 * kMiB));
    const std::string out = dir / "out";
    const auto r = testkit::runProcess(
        {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key", "--download-invoices",
         "--range-from", "2026-03-01", "--range-to", "2026-03-31", "--out-dir", testkit::exePath(out)},
        dir.path(), measuredEnvironment());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The unpacked size, not that of the archive: the small download must have grown back to the
    // full 300 MiB on disk.
    EXPECT_EQ(std::filesystem::file_size(out + "/" + ksef + ".xml"), 300 * kMiB);
    EXPECT_LT(r.peakKib - startPeakKib(), 64 * 1024) << "peak " << r.peakKib << " KiB";
}

// The temporary folder is on a disk of 512 KiB and the answer has 4 MiB, so the write must fail
// midway. The output file is in dir, outside that disk, which makes the temporary file the one
// that runs out of room.
TEST(Bounds, ADocumentLargerThanTheFreeSpaceEndsTheRunWithItsLine) {
    if (testkit::underLauncher()) GTEST_SKIP() << "a Windows program takes its temporary folder from the wine prefix";
    const testkit::SmallDisk temporary(512 << 10);
    // Where such a disk cannot be set up the test is skipped with the reason, not failed.
    if (!temporary.reason().empty()) GTEST_SKIP() << temporary.reason();
    testkit::SlowPeer peer(answer("application/pdf", 4 * kMiB, '%'), kFakePort);
    ASSERT_EQ(peer.startError(), "");
    ScratchDir dir;
    // No peak is compared here, so the run has a plain environment with TMPDIR pointing to the
    // small disk.
    const auto r = testkit::runProcess(
        {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key", "--invoice-visualize",
         "--in-file", e2e::sample("invoice.xml"), "--format", "pdf", "--out-file", dir / "invoice.pdf"},
        dir.path(), {"TZ=UTC", "TMPDIR=" + temporary.path()});
    EXPECT_EQ(r.status, 2);
    // A pattern is needed because the number at the end of the temporary name differs from run to
    // run; the fixed parts are escaped so that their dots and slashes match literally.
    EXPECT_TRUE(std::regex_match(r.err, std::regex(upload_e2e::escapeRegex(k5004) + "  cause: write " +
                                                   upload_e2e::escapeRegex(temporary.path()) +
                                                   "/HttpClientFile[0-9]+: no space left on device\n")))
        << r.err;
    EXPECT_EQ(namesIn(temporary.path()), std::set<std::string>{});  // the temporary file is gone
    EXPECT_FALSE(std::filesystem::exists(dir / "invoice.pdf"));
}

// The 2 MiB are in the head, before any body, so the limit for bodies does not apply and the cause
// must name the header line and its 100 KiB.
TEST(Bounds, AHeaderLineOfMegabytesIsNamedAsSuch) {
    testkit::SlowPeer peer(
        [](int fd) {
            // The head is sent in three parts and the results are ignored, because the program may
            // hang up during the long middle part. Apart from that line the answer is a complete
            // one with the body "{}".
            testkit::socket_io::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Padding: ");
            sendBytes(fd, 2 * kMiB, 'h');
            testkit::socket_io::sendAll(fd, "\r\nContent-Length: 2\r\n\r\n{}");
        },
        kFakePort);
    ASSERT_EQ(peer.startError(), "");
    ScratchDir dir;
    const auto r = metadata(dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, k5004 +
                         "  cause: a header line of the answer is larger than 100 KiB, more than the service ever "
                         "sends; it was not read\n");
}

// ---- paging ----

TEST(Bounds, APageThatRepeatsThePageBeforeStopsThePaging) {
    // A page without rows that still promises more is a case of its own: it adds nothing to the
    // output, so the loop could not be noticed by the growing number of rows.
    struct Case {
        const char* name;
        std::vector<int> rows;
    };
    for (const Case& c : {Case{"rows", {1, 2}}, Case{"no rows", {}}}) {
        SCOPED_TRACE(c.name);
        FakeServer server(kFakePort);
        // The default reply answers each request alike, so page 2 equals page 1.
        server.setDefault(page(c.rows, true, false));
        ScratchDir dir;
        const auto r = metadata(dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ERR: the service sent page 2 the same as page 1 and said there is more; stopped\n");
        // Two requests are the least that can show a repetition; a third would mean that the
        // comparison came too late.
        EXPECT_EQ(server.requests().size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(dir / "m.csv"));
    }
}

TEST(Bounds, PagingStopsFarPastAnyRealRange) {
    FakeServer server(kFakePort);
    int next = 0;  // every page new, and every one says there is more
    // The counter makes each page differ from the one before. Otherwise the check for repeated
    // pages would stop the run at page 2 and the limit of 1000 would never be reached.
    server.setHandler([&next](const testkit::RecordedRequest&) { return page({++next}, true, false); });
    ScratchDir dir;
    const auto r = metadata(dir);
    EXPECT_EQ(r.status, 2);
    // Each page here carries a single row, so the 200000 in the message is 1000 pages times 200
    // and not a count of the rows received.
    EXPECT_EQ(r.err,
              "ERR: the service still has more after 1000 pages (200000 rows), more than any time range holds; "
              "stopped\n");
    EXPECT_EQ(server.requests().size(), 1000u);
    EXPECT_FALSE(std::filesystem::exists(dir / "m.csv"));
}

// ---- every failure says so ----

TEST(Bounds, AFileSizeLimitFailsTheWriteWithItsLine) {
    if (testkit::underLauncher()) GTEST_SKIP() << "no file-size limit on Windows";
    FakeServer server(kFakePort);
    std::vector<int> rows;
    // A hundred rows make the CSV outgrow the limit of 4096 bytes set below: 41 bytes a row are
    // enough.
    for (int n = 1; n <= 100; ++n) rows.push_back(n);
    server.enqueue(page(rows, false, false));
    ScratchDir dir;
    // The journal is off: the limit is the output file's alone.
    const auto r = metadata(dir, {"BRISVAL_JOURNAL=off"}, {.fileSize = 4096});
    EXPECT_EQ(r.status, 2);
    // Just the start and the end are compared, which leaves open the name of the file that the
    // program was writing.
    EXPECT_TRUE(r.err.starts_with("ERR: write ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(": file too large\n")) << r.err;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{});  // neither the file nor one beside it
}

TEST(Bounds, AnErrorStatusWithAnEmptyBodySaysSo) {
    const std::vector<std::string> statusLines{"301 Moved Permanently", "400 Bad Request", "404 Not Found",
                                               "500 Internal Server Error", "503 Service Unavailable"};
    for (const std::string& statusLine : statusLines) {
        SCOPED_TRACE(statusLine);
        FakeServer server(kFakePort);
        // stoi stops at the first character that is no digit, so "404 Not Found" gives the status
        // 404 and the same string serves as the expected text.
        server.setDefault(Reply(std::stoi(statusLine), "", ""));
        ScratchDir dir;
        const auto r = metadata(dir);
        EXPECT_EQ(r.status, 2);
        // The two spaces after "ERR:" are meant: the description between them is empty and the
        // code is 0, since the body held neither.
        EXPECT_EQ(r.err, "ERR:  (code: 0)\n  cause: the service answered " + statusLine + " with an empty body\n");
    }
}

TEST(Bounds, AnErrorDescriptionOfMegabytesIsCutToALine) {
    FakeServer server(kFakePort);
    // 50,000,000 bytes stay below 64 MiB (67,108,864), so the answer is read and parsed, and what
    // is tested is the cut of the message and not the refusal of the body.
    const std::string description(50'000'000, 'd');
    server.setDefault(Reply(400, R"({"error":{"code":21,"description":")" + description + R"(","details":"why"}})"));
    ScratchDir dir;
    const auto r = metadata(dir);
    EXPECT_EQ(r.status, 2);
    // The first 2000 bytes are kept and the note gives the full length; the code and the details
    // follow the cut, so they are not lost with the rest.
    EXPECT_EQ(r.err,
              "ERR: " + std::string(2000, 'd') + " [... cut here: the text holds 50000000 bytes] (code: 21): why\n");
}

// The server would answer properly, so the count of 0 requests shows that the journal is opened
// before the first one goes out.
TEST(Bounds, AJournalTheRunCannotUseStopsTheMetadataBeforeAnythingIsSent) {
    ScratchDir place;
    const std::string notSqlite = place / "notes.txt";
    spill(notSqlite, "these are the office's notes, not a journal\n");
    struct Case {
        const char* name;
        std::string journal;
        std::string line;
    };
    // The endings are SQLite's own messages: a folder cannot be opened as a database at all, while
    // a text file opens and then fails as its header is read.
    const std::vector<Case> cases{
        {"a folder", place.path(),
         "ERR: journal " + testkit::exePath(place.path()) + ": unable to open database file\n"},
        {"not SQLite", notSqlite, "ERR: journal " + testkit::exePath(notSqlite) + ": file is not a database\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(kFakePort);
        server.setDefault(page({1}, false, false));
        ScratchDir dir;
        const auto r = metadata(dir, {"BRISVAL_JOURNAL=" + testkit::exePath(c.journal)});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(server.requests().size(), 0u);
        EXPECT_FALSE(std::filesystem::exists(dir / "m.csv"));
    }
    // Checked after both runs: a file named as the journal by mistake must not be overwritten with
    // a new database.
    EXPECT_EQ(slurp(notSqlite), "these are the office's notes, not a journal\n");
}

// Needs neither keys nor a server, as it reads the journal alone.
testkit::ProcessResult history(const std::string& journal) {
    return testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--history"}, {},
                               {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(journal)});
}

// A journal with one job in it: a metadata run's.
void journalWithAJob(const std::string& journal) {
    // The server lives just as long as this helper, so it is gone when the caller reads the
    // journal.
    FakeServer server(kFakePort);
    server.setDefault(page({1}, false, false));
    ScratchDir dir;
    const auto r = metadata(dir, {"BRISVAL_JOURNAL=" + testkit::exePath(journal)});
    // ASSERT leaves this helper but not the calling test, which goes on and fails at its own
    // checks.
    ASSERT_EQ(r.status, 0) << r.err;
}

// On a read-only medium the program can neither change the journal nor create a file beside it, so
// reading must work without both.
TEST(Bounds, TheHistoryReadsAJournalOnAReadOnlyMedium) {
    const testkit::SmallDisk disk(1 << 20);
    if (!disk.reason().empty()) GTEST_SKIP() << disk.reason();
    const std::string journal = disk / "journal.sqlite3";
    journalWithAJob(journal);
    // The job has to be written before this call; from here on the disk takes no more writes.
    ASSERT_TRUE(disk.makeReadOnly());
    const auto r = history(journal);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" metadata "), std::string::npos) << r.out;
}

TEST(Bounds, TheHistoryNeverWritesADamagedJournal) {
    ScratchDir dir;
    const std::string journal = dir / "journal.sqlite3";
    journalWithAJob(journal);
    auto bytes = slurp(journal).value_or("");
    // A SQLite file starts with a header of 100 bytes, so this makes the fixed positions below
    // valid.
    ASSERT_GT(bytes.size(), 100u);
    // The version this program knows is the one its journal has (bytes 60 to 63, big-endian).
    const unsigned known = static_cast<unsigned char>(bytes[62]) * 256u + static_cast<unsigned char>(bytes[63]);
    // The upper two bytes must be zero, because the version above is put together from the lower
    // two: 1 and 2 there would give 1 * 256 + 2 = 258.
    ASSERT_EQ(bytes.substr(60, 2), std::string("\0\0", 2));
    ASSERT_GT(known, 0u);
    // The test plants version 9 as the newer one. When the program's own version gets there, the
    // planted number and the expected text have to be raised.
    ASSERT_LT(known, 9u);
    // The header damaged: a rollback journal's mark (bytes 18 and 19) and a version from nowhere.
    bytes[18] = bytes[19] = 1;
    // The length is given because the literal starts with zero bytes and would otherwise become an
    // empty string.
    bytes.replace(60, 4, std::string("\0\0\0\x09", 4));
    spill(journal, bytes);
    const auto r = history(journal);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ERR: journal " + testkit::exePath(journal) +
                  fmt::format(": made by a newer brisval-cli (journal version 9, this program knows {})\n", known));
    // The refusal must leave the file as it was to the last byte, damaged header included.
    EXPECT_EQ(slurp(journal), bytes);
}

TEST(Bounds, AJournalThatFillsAfterTheUploadWentOutSaysHowToFinishIt) {
    if (testkit::underLauncher()) GTEST_SKIP() << "the small disk is mounted on this side only";
    const testkit::SmallDisk disk(512 << 10);
    if (!disk.reason().empty()) GTEST_SKIP() << disk.reason();
    const std::string journal = disk / "journal.sqlite3";
    FakeServer server(kFakePort);
    // The disk is filled before the reply is sent, so the journal still has room for what it notes
    // ahead of the request and fails at the first write after the answer.
    server.setHandler([&disk](const testkit::RecordedRequest& request) {
        if (request.target == "/api/box/upload/invoice") {
            disk.fill();  // the journal has nowhere to note that the job was taken
            return Reply(200, R"({"result":true})");
        }
        // Any other request would get an error, but the count at the end shows that none follows.
        return Reply(404, R"({"error":{"code":404,"description":"Not found"}})");
    });
    const auto r = testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key",
                                        "--upload-invoice", "--in-file", e2e::sample("invoice.xml")},
                                       {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + journal});
    EXPECT_EQ(r.status, 2);
    // Describes a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    // The value is random, so only its form can be checked.
    const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
    EXPECT_TRUE(std::regex_match(r.err, std::regex("ERR: journal " + journal +
                                                   ": database or disk is full\n"
                                                   "  cause: the request was sent, and the service took the job; "
                                                   "--upload-id " +
                                                   uuid + " finishes it\n")))
        << r.err;
    // The run ends at the journal's failure without asking for the result; the printed id lets a
    // later run do that.
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
