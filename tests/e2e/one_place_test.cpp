// One run at a time per output place: two runs started at once into one folder or one file, in
// every format, leave what one run alone leaves (each invoice once, under its own name, however
// its renderings differ in bytes; one whole metadata file), and a killed run's unfinished write
// beside a metadata file goes with the next run into that file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "fake_service.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"

namespace {

using namespace downloads_e2e;

const std::string kA = "5265877635-20260305-00000000000A-01";
const std::string kB = "5265877635-20260305-00000000000B-02";
const std::string kC = "5265877635-20260305-00000000000C-03";

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The service of a download of three invoices whose renderings differ from one request to the
// next, as a real service's do (a time of rendering in each).
void serveRenderingsThatDiffer(FakeServer& server, const std::string& archive, std::atomic<int>& renderings) {
    server.setHandler([archive, &renderings](const testkit::RecordedRequest& request) {
        if (request.method == "POST" && request.target == "/api/box/download/invoices")
            return Reply(200, R"({"result":true})");
        if (request.method == "GET" && request.target.starts_with("/api/box/download/invoices/"))
            return Reply(200, archive, "application/zip");
        if (request.target == "/api/invoice/visualize") {
            const auto body = nlohmann::json::parse(request.body);
            const std::string ksef = body["invoiceKsefNumber"];
            const bool pdf = body.value("outputFormat", std::string("pdf")) != "html";
            const std::string bytes = fmt::format("{} {} rendering {}", pdf ? "%PDF-1.4" : "<!DOCTYPE html>", ksef,
                                                  ++renderings);
            return Reply(200, bytes, pdf ? "application/pdf" : "text/html");
        }
        return Reply(404, R"({"error":{"code":404,"description":"Not found"}})");
    });
}

// Two nightly runs at once into one folder: each invoice is saved once under its own name, never
// a copy beside it, in every format, round after round.
TEST(OnePlace, TwoDownloadsAtOnceIntoOneFolderSaveEachInvoiceOnce) {
    for (const std::string format : {"xml", "html", "pdf"}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(format + " round " + std::to_string(round));
            ScratchDir dir;
            const std::string outDir = dir / "out";
            std::atomic<int> renderings{0};
            FakeServer server(kFakePort);
            serveRenderingsThatDiffer(server,
                                      zipOf({{kA + ".xml", invoiceXml("FV/1")},
                                             {kB + ".xml", invoiceXml("FV/2")},
                                             {kC + ".xml", invoiceXml("FV/3")},
                                             {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC"),
                                                                            record(kB, "FV/2", "ABC"),
                                                                            record(kC, "FV/3", "ABC")})}},
                                            dir),
                                      renderings);
            const auto runOne = [&] {
                return testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key",
                                            "demo-key", "--download-invoices", "--range-from", "2026-03-01",
                                            "--range-to", "2026-03-31", "--out-dir", outDir, "--format", format},
                                           {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3")});
            };
            auto first = std::async(std::launch::async, runOne);
            auto second = std::async(std::launch::async, runOne);
            const auto a = first.get(), b = second.get();
            EXPECT_EQ(a.status, 0) << a.out << a.err;
            EXPECT_EQ(b.status, 0) << b.out << b.err;
            const std::string ext = "." + format;
            EXPECT_EQ(namesIn(outDir), (std::set<std::string>{"_metadata.json", kA + ext, kB + ext, kC + ext}));
            // The one that came second found them saved: no invoice was rendered twice.
            EXPECT_EQ(renderings.load(), format == "xml" ? 0 : 3);
        }
    }
}

// On Windows, which compares names without regard to letter case, "out" and "OUT" are one folder,
// and so one place: two runs at once that name it so save each invoice once.
TEST(OnePlace, OnWindowsAFolderNamedInOtherLettersIsOnePlace) {
    if (!testkit::underLauncher()) GTEST_SKIP() << "names differing in letter case are two folders here";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ScratchDir dir;
        std::atomic<int> renderings{0};
        FakeServer server(kFakePort);
        serveRenderingsThatDiffer(server,
                                  zipOf({{kA + ".xml", invoiceXml("FV/1")},
                                         {"_metadata.json", metadataOf({record(kA, "FV/1", "ABC")})}},
                                        dir),
                                  renderings);
        const auto runInto = [&](const std::string& name) {
            return testkit::runProcess({testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key",
                                        "demo-key", "--download-invoices", "--range-from", "2026-03-01",
                                        "--range-to", "2026-03-31", "--out-dir", dir / name, "--format", "pdf"},
                                       {}, {"TZ=UTC", "BRISVAL_JOURNAL=" + testkit::exePath(dir / "journal.sqlite3")});
        };
        std::filesystem::create_directories(dir / "out");
        auto first = std::async(std::launch::async, runInto, "out");
        auto second = std::async(std::launch::async, runInto, "OUT");
        const auto a = first.get(), b = second.get();
        EXPECT_EQ(a.status, 0) << a.out << a.err;
        EXPECT_EQ(b.status, 0) << b.out << b.err;
        EXPECT_EQ(namesIn(dir / "out"), (std::set<std::string>{"_metadata.json", kA + ".pdf"}));
        EXPECT_EQ(renderings.load(), 1);
    }
}

// Two metadata runs at once into one file, in both formats: the file is whole, and nothing of
// either run is left beside it.
TEST(OnePlace, TwoMetadataRunsAtOnceIntoOneFileLeaveOneWholeFile) {
    for (const std::string format : {"csv", "json"}) {
        ScratchDir dir;
        FakeServer server(kFakePort);
        server.setDefault(page({1, 2, 3}, false, false));
        const auto into = [&](const std::string& file) {
            return runWithKey("brisval-cli-fake", {"--download-metadata", "--range-from", "2025-01-01", "--range-to",
                                                   "2025-01-31", "--format", format, "--out-file", dir / file});
        };
        ASSERT_EQ(into("alone." + format).status, 0);
        const std::string alone = slurp(dir / ("alone." + format)).value_or("");
        ASSERT_FALSE(alone.empty());
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(format + " round " + std::to_string(round));
            auto first = std::async(std::launch::async, into, "m." + format);
            auto second = std::async(std::launch::async, into, "m." + format);
            const auto a = first.get(), b = second.get();
            EXPECT_EQ(a.status, 0) << a.err;
            EXPECT_EQ(b.status, 0) << b.err;
            EXPECT_EQ(slurp(dir / ("m." + format)).value_or(""), alone);
            EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"alone." + format, "m." + format}));
        }
    }
}

// A run killed while it wrote the file whole left its unfinished write beside it; the next run
// into that file removes it, and leaves alone what only looks like one.
TEST(OnePlace, TheNextRunIntoAFileRemovesAKilledRunsUnfinishedWrite) {
    ScratchDir dir;
    FakeServer server(kFakePort);
    server.setDefault(page({1}, false, false));
    spill(dir / ".m.csv.0a1b2c3d.tmp", "half a file");
    spill(dir / ".m.csv.notmine.tmp", "the user's");
    spill(dir / ".other.csv.0a1b2c3d.tmp", "another file's");
    const auto r = runWithKey("brisval-cli-fake", {"--download-metadata", "--range-from", "2025-01-01", "--range-to",
                                                   "2025-01-31", "--format", "csv", "--out-file", dir / "m.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"m.csv", ".m.csv.notmine.tmp", ".other.csv.0a1b2c3d.tmp"}));
}

}  // namespace
