// What a damaged archive, a full disk and a wrong answer to a rendering leave behind: never a
// broken file under an invoice's name, nor one reported or recorded as saved, and a next run that
// saves every invoice under its own name.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "download_common.hpp"
#include "fake_service.hpp"
#include "testkit/fake_server.hpp"
#include "util/base64.hpp"
#include "util/quote.hpp"

namespace {

using namespace downloads_e2e;
using testkit::FakeServer;
using testkit::Reply;

const std::string kA = "5265877635-20260305-00000000000A-01";
const std::string kB = "5265877635-20260305-00000000000B-02";

// How an entry of a crafted archive is damaged.
enum class Damage { none, crc, deflate };

struct Entry {
    std::string name;
    std::string bytes;
    Damage damage = Damage::none;
};

// A deflated ZIP archive, made by Python's zipfile, with the damaged entries patched after: a
// wrong CRC-32 in both headers (the bytes inflate as they should), or bytes of the middle of the
// deflated stream changed.
std::string craftedZip(const std::vector<Entry>& entries, const ScratchDir& dir) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : entries) list.push_back({e.name, util::base64Encode(e.bytes), static_cast<int>(e.damage)});
    const std::string path = dir / "crafted.zip";
    auto r = testkit::runProcessWithInput(
        {"/usr/bin/python3", "-c",
         "import base64,json,struct,sys,zipfile\n"
         "entries = json.load(sys.stdin)\n"
         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    for n, b, d in entries: z.writestr(n, base64.b64decode(b))\n"
         "data = bytearray(open(sys.argv[1], 'rb').read())\n"
         "with zipfile.ZipFile(sys.argv[1]) as z:\n"
         "    for n, b, d in entries:\n"
         "        i = z.getinfo(n)\n"
         "        if d == 1:\n"
         "            old = struct.pack('<I', i.CRC)\n"
         "            new = struct.pack('<I', i.CRC ^ 0x5A5A)\n"
         "            assert data.count(old) == 2\n"
         "            data = data.replace(old, new)\n"
         "        if d == 2:\n"
         "            o = i.header_offset\n"
         "            nl, el = struct.unpack('<HH', data[o + 26:o + 30])\n"
         "            s = o + 30 + nl + el\n"
         "            for k in range(s + i.compress_size // 3, s + i.compress_size // 3 + 40):\n"
         "                data[k] ^= 0x5A\n"
         "open(sys.argv[1], 'wb').write(data)\n",
         path},
        list.dump());
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(path).value_or("");
}

// name -> bytes of every regular file directly in dir.
std::map<std::string, std::string> filesIn(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file()) out[entry.path().filename().string()] = slurp(entry.path().string()).value_or("");
    return out;
}

bool stagingLeft(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().filename().string().starts_with(".brisval-staging-")) return true;
    return false;
}

// An invoice whose XML is large and compresses well: many lines of one kind.
std::string bigInvoice(const std::string& number, std::size_t lines) {
    std::string xml = invoiceXml(number);
    std::string padding;
    for (std::size_t i = 0; i < lines; ++i) padding += "<!-- line " + std::to_string(i % 1000) + " -->\n";
    return xml.insert(xml.find("<Fa>"), padding);
}

// Downloads through the fake service that hands out archive, into outDir, with the journal of
// dir and a report in dir.
testkit::ProcessResult downloadInto(const ScratchDir& dir, const std::string& outDir, std::string archive,
                                    std::vector<std::string> args = {}) {
    FakeServer server(kFakePort);
    serve(server, std::move(archive));
    args.insert(args.begin(), {testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key",
                               "--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31",
                               "--out-dir", outDir, "--report", testkit::exePath(dir / "report.json")});
    return testkit::runProcess(args, {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3")});
}

// The KSeF numbers of the invoices the report lists as saved, and the names of its files.
std::pair<std::vector<std::string>, std::vector<std::string>> reported(const ScratchDir& dir) {
    const auto report = nlohmann::json::parse(slurp(dir / "report.json").value_or("{}"), nullptr, false);
    std::vector<std::string> invoices, files;
    if (report.is_discarded()) return {{"unreadable report"}, {}};
    for (const auto& i : report.value("invoices", nlohmann::json::array()))
        invoices.push_back(i.value("ksefNumber", ""));
    for (const auto& f : report.value("files", nlohmann::json::array()))
        files.push_back(std::filesystem::path(f.value("path", "")).filename().string());
    return {invoices, files};
}

const std::string kEarlierIndex = metadataOf({record(kA, "FV/1", "ABC")});

// A damaged entry fails the run at that entry: the line names it, the entry never stands under
// its name (nor an index over the earlier one), the report and the journal know nothing of it,
// and the next run, given the archive whole, saves it under its own name.
TEST(DamagedArchive, ADamagedEntryNeverLeavesStaging) {
    struct Case {
        const char* what;
        std::string damaged;  // the entry that is damaged
        Damage damage;
        std::string format;
        bool resumed = false;  // the next run resumes the job by its id
    };
    const std::vector<Case> cases = {
        {"a wrong CRC-32", kB + ".xml", Damage::crc, "xml"},
        {"damaged deflated data", kB + ".xml", Damage::deflate, "xml"},
        {"a wrong CRC-32, rendered", kB + ".xml", Damage::crc, "pdf"},
        {"a damaged index", "_metadata.json", Damage::crc, "xml"},
        {"a damaged index, rendered", "_metadata.json", Damage::deflate, "pdf"},
        {"a wrong CRC-32, resumed by its id", kB + ".xml", Damage::crc, "xml", true},
        {"damaged deflated data, rendered, resumed by its id", kB + ".xml", Damage::deflate, "pdf", true},
    };
    const std::string index = metadataOf({record(kA, "FV/1", "ABC"), record(kB, "FV/2", "ABC")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string outDir = dir / "out";
        ASSERT_TRUE(std::filesystem::create_directories(outDir));
        spill(outDir + "/_metadata.json", kEarlierIndex);
        std::vector<Entry> entries = {{kA + ".xml", bigInvoice("FV/1", 2000)},
                                      {kB + ".xml", bigInvoice("FV/2", 4000)},
                                      {"_metadata.json", index + std::string(3000, ' ')}};
        for (auto& e : entries)
            if (e.name == c.damaged) e.damage = c.damage;
        const auto r = downloadInto(dir, outDir, craftedZip(entries, dir), {"--format", c.format});
        EXPECT_EQ(r.status, 2);
        const std::string shown = util::quote(testkit::exePath(outDir + "/" + c.damaged));
        EXPECT_TRUE(r.err.starts_with("ERR: failed to write output file " + shown + ": zip: ")) << r.err;
        auto files = filesIn(outDir);
        EXPECT_EQ(files.count(c.damaged == "_metadata.json" ? kB + ".xml" : c.damaged), c.damaged == "_metadata.json");
        EXPECT_EQ(files["_metadata.json"], kEarlierIndex);
        EXPECT_FALSE(stagingLeft(outDir));
        const auto [invoices, reportedFiles] = reported(dir);
        for (const auto& ksef : invoices) EXPECT_NE(ksef + ".xml", c.damaged);
        for (const auto& name : reportedFiles) EXPECT_NE(name, c.damaged);

        // The next run with the archive whole: every invoice under its own name, none counted.
        entries[1].damage = entries[2].damage = Damage::none;
        std::vector<std::string> args = {"--format", c.format};
        if (c.resumed) {
            const auto at = r.out.find("Invoices download id: ");
            ASSERT_NE(at, std::string::npos) << r.out;
            const std::size_t from = at + std::string("Invoices download id: ").size();
            args.insert(args.end(), {"--download-id", r.out.substr(from, r.out.find('\n', at) - from)});
        }
        const auto again = downloadInto(dir, outDir, craftedZip(entries, dir), args);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.status, 0);
        files = filesIn(outDir);
        const std::string ext = "." + c.format;
        EXPECT_EQ(files[kB + ext], c.format == "xml" ? entries[1].bytes : "%PDF-1.4 " + kB);
        EXPECT_EQ(files[kA + ext], c.format == "xml" ? entries[0].bytes : "%PDF-1.4 " + kA);
        EXPECT_EQ(files["_metadata.json"], entries[2].bytes);
        for (const auto& [name, bytes] : files) EXPECT_EQ(name.find("-2."), std::string::npos) << name;
    }
}

// An index that a rendering run cannot read fails the run and leaves the earlier one.
TEST(DamagedArchive, AnIndexARenderingRunCannotReadLeavesTheEarlierOne) {
    ScratchDir dir;
    const std::string outDir = dir / "out";
    ASSERT_TRUE(std::filesystem::create_directories(outDir));
    spill(outDir + "/_metadata.json", kEarlierIndex);
    const auto r = downloadInto(
        dir, outDir, zipOf({{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", "{\"invoices\": [tru"}}, dir),
        {"--format", "pdf"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(slurp(outDir + "/_metadata.json"), kEarlierIndex);
    EXPECT_FALSE(stagingLeft(outDir));
}

// The names of the staging folders are the program's alone: a user's folder of such a name
// (a lock file in it, nothing of the program's mark) stays whole through every run, and an
// archive that would bring such a folder is refused at that entry, so that no later run takes it
// for a killed run's.
TEST(StagingNames, AUsersFolderNamedLikeAStagingFolderIsNeverRemoved) {
    ScratchDir dir;
    const std::string outDir = dir / "out";
    const std::string users = outDir + "/.brisval-staging-12345678";
    ASSERT_TRUE(std::filesystem::create_directories(users + "/files"));
    spill(users + "/lock", "");
    spill(users + "/files/precious.txt", "the user's");
    const std::string index = metadataOf({record(kA, "FV/1", "ABC")});
    const auto r = downloadInto(dir, outDir,
                                zipOf({{kA + ".xml", invoiceXml("FV/1")},
                                       {".brisval-staging-0badf00d/lock", ""},
                                       {".brisval-staging-0badf00d/files/x.xml", "from the archive"},
                                       {"_metadata.json", index}},
                                      dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ERR: illegal file path in zip: \".brisval-staging-0badf00d/lock\"\n"
              "  cause: the name is that of the program's staging folders\n");
    EXPECT_FALSE(std::filesystem::exists(outDir + "/.brisval-staging-0badf00d"));
    const auto again =
        downloadInto(dir, outDir, zipOf({{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", index}}, dir));
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(slurp(users + "/lock"), "");
    EXPECT_EQ(slurp(users + "/files/precious.txt"), "the user's");
    EXPECT_EQ(filesIn(outDir),
              (std::map<std::string, std::string>{{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", index}}));
}

// A rendering of a download that is the service's error record, or an HTML page, saves no
// file under the rendering's name and fails the run; the next run renders it.
TEST(WrongRendering, IsNeverSavedAsTheInvoicesRendering) {
    struct Row {
        const char* name;
        Reply reply;
        std::string err;
    };
    const std::vector<Row> rows{
        {"an error record", Reply(200, R"({"error":{"code":21,"description":"Brak faktury"}})"),
         "ERR: Brak faktury (code: 21)\n  cause: the service answered 200 with its error record where a PDF was "
         "asked\n"},
        {"an HTML page", Reply(200, "<html><body>Maintenance</body></html>", "text/html"),
         "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format\n"
         "  cause: the service answered 200 with an HTML page (Content-Type: text/html) where a PDF was asked\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string outDir = dir / "out";
        const std::string archive = zipOf(
            {{kA + ".xml", invoiceXml("FV/1")}, {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC")})}}, dir);
        FakeServer server(kFakePort);
        server.setHandler([&](const testkit::RecordedRequest& request) {
            if (request.method == "POST" && request.target == "/api/box/download/invoices")
                return Reply(200, R"({"result":true})");
            if (request.method == "GET" && request.target.starts_with("/api/box/download/invoices/"))
                return Reply(200, archive, "application/zip");
            return row.reply;
        });
        std::vector<std::string> args = {testkit::buildPath("brisval-cli-fake"),
                                         "--key-id",
                                         "demo",
                                         "--key",
                                         "demo-key",
                                         "--download-invoices",
                                         "--range-from",
                                         "2026-03-01",
                                         "--range-to",
                                         "2026-03-31",
                                         "--out-dir",
                                         outDir,
                                         "--format",
                                         "pdf"};
        const std::vector<std::string> env = {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3")};
        const auto r = testkit::runProcess(args, {}, env);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(std::filesystem::exists(outDir + "/" + kA + ".pdf"));
        EXPECT_FALSE(stagingLeft(outDir));

        serve(server, archive);
        const auto again = testkit::runProcess(args, {}, env);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(slurp(outDir + "/" + kA + ".pdf"), "%PDF-1.4 " + kA);
    }
}

// A small file system of its own, mounted for the test (which needs the right to mount).
class SmallDisk {
public:
    explicit SmallDisk(const std::string& at, const char* size) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

// The disk fills in the middle of an entry: the part written never stands under its name, and
// the next run, with room enough, saves the invoice under its own name.
TEST(DamagedArchive, ADiskThatFillsDuringExtraction) {
    ScratchDir dir;
    const std::string outDir = dir / "out";
    const SmallDisk disk(outDir, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "this machine does not let the test mount a small file system";
    const std::string index = metadataOf({record(kA, "FV/1", "ABC"), record(kB, "FV/2", "ABC")});
    const std::vector<Entry> tooBig = {
        {kA + ".xml", invoiceXml("FV/1")}, {kB + ".xml", bigInvoice("FV/2", 250000)}, {"_metadata.json", index}};
    ASSERT_GT(tooBig[1].bytes.size(), 4u << 20);
    const auto r = downloadInto(dir, outDir, craftedZip(tooBig, dir));
    EXPECT_EQ(r.status, 2);
    // The system's text of a full disk is the platform's (wine's C library calls it an invalid
    // argument).
    const std::string shown = testkit::exePath(outDir + "/" + kB + ".xml");
    const std::string line = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_TRUE(line.starts_with("ERR: failed to write output file " + util::quote(shown) + ": write " + shown + ": "))
        << line;
    if (!testkit::underLauncher()) {
        EXPECT_TRUE(line.ends_with(": no space left on device\n")) << line;
    }
    EXPECT_EQ(filesIn(outDir), (std::map<std::string, std::string>{{kA + ".xml", invoiceXml("FV/1")}}));
    EXPECT_FALSE(stagingLeft(outDir));
    EXPECT_EQ(reported(dir).first, std::vector<std::string>{kA});

    const std::vector<Entry> fits = {
        {kA + ".xml", invoiceXml("FV/1")}, {kB + ".xml", bigInvoice("FV/2", 2000)}, {"_metadata.json", index}};
    const auto again = downloadInto(dir, outDir, craftedZip(fits, dir));
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(filesIn(outDir),
              (std::map<std::string, std::string>{
                  {kA + ".xml", invoiceXml("FV/1")}, {kB + ".xml", fits[1].bytes}, {"_metadata.json", index}}));
}

}  // namespace
