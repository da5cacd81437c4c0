// A run makes one connection to the service, with one TLS handshake, for all its requests:
// every page of a metadata download, the order, archive and renderings of an invoice download,
// an upload and every poll of its status across the pauses between them. A service that does
// not keep connections, or closes one while the program waits, gets a new one for the next
// request and the run goes on. Runs brisval-cli-tls against an HTTPS fake service on kTlsPort
// whose certificate the run is told to trust (the Windows executable reads Windows' own store).
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "fake_service.hpp"
#include "ports.hpp"
#include "samples.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/tls_server.hpp"
#include "util/base64.hpp"

namespace {

using downloads_e2e::page;
using testkit::RecordedRequest;
using testkit::Reply;
using testkit::TlsServer;

constexpr std::size_t kKeepAlive = 1000;  // requests on one connection
constexpr std::chrono::seconds kLongIdle{60};

class OneConnection : public ::testing::Test {
protected:
    void SetUp() override {
        if (testkit::underLauncher()) GTEST_SKIP() << "Windows checks certificates against its own store";
    }

    // brisval-cli-tls with the key and args, trusting server's certificate alone, without a proxy.
    testkit::ProcessResult run(const TlsServer& server, std::vector<std::string> args) const {
        args.insert(args.begin(), {testkit::buildPath("brisval-cli-tls"), "--key-id", "id", "--key", "k"});
        return testkit::runProcess(args, dir_.path(),
                                   {"TZ=UTC", "SSL_CERT_FILE=" + server.certificate(), "CURL_CA_BUNDLE=",
                                    "SSL_CERT_DIR=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="});
    }

    // A metadata download of `pages` pages, one row each.
    testkit::ProcessResult downloadMetadata(TlsServer& server, int pages) const {
        server.service().setHandler([pages](const RecordedRequest& request) {
            const int offset = nlohmann::json::parse(request.body).value("pageOffset", -1);
            return page({offset}, offset + 1 < pages, false);
        });
        return run(server, {"--download-metadata", "--range-from", "2025-01-01", "--range-to", "2025-01-31", "--format",
                            "json", "--out-file", dir_ / "metadata.json"});
    }

    // An invoice upload whose status is asked for `polls` times: the job is done at the last.
    testkit::ProcessResult uploadInvoice(TlsServer& server, int polls) const {
        // The server calls a copy of the handler each time: the count lives outside it.
        server.service().setHandler([polls, asked = std::make_shared<int>(0)](const RecordedRequest& request) {
            if (request.method == "POST") return Reply(200, R"({"result":true})");
            if (++*asked < polls) return Reply(400, R"({"error":{"code":150,"description":"In progress"}})");
            return Reply(200, nlohmann::json{{"uploadId", "u"},
                                             {"invoiceInfo",
                                              {{"status", {{"code", 200}, {"description", "Invoice accepted"}}},
                                               {"acquisitionDate", "2026-03-05T09:15:30.25Z"}}},
                                             {"sessionId", "S-42"},
                                             {"upo", util::base64Encode("<UPO/>")}}
                                  .dump());
        });
        return run(server,
                   {"--upload-invoice", "--in-file", e2e::sample("invoice.xml"), "--out-file", dir_ / "upo.xml"});
    }

    testkit::ScratchDir dir_;
};

TEST_F(OneConnection, TwentyMetadataPagesTravelOverOneConnection) {
    TlsServer server(e2e::kTlsPort, kKeepAlive, kLongIdle);
    ASSERT_EQ(server.startError(), "");
    const auto r = downloadMetadata(server, 20);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    // Each page's row is in the file.
    const std::string saved = downloads_e2e::slurp(dir_ / "metadata.json").value_or("");
    for (int n = 0; n < 20; ++n) EXPECT_NE(saved.find(fmt::format("\"FV/{}/2025\"", n)), std::string::npos) << n;
    EXPECT_EQ(server.requests(), 20);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.handshakes(), 1);
}

TEST_F(OneConnection, AnInvoiceDownloadAsPdfTravelsOverOneConnection) {
    TlsServer server(e2e::kTlsPort, kKeepAlive, kLongIdle);
    ASSERT_EQ(server.startError(), "");
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<nlohmann::json> records;
    for (int n = 1; n <= 5; ++n) {
        const std::string ksef = fmt::format("5265877635-20260305-{:012X}-{:02X}", n, n);
        entries.emplace_back(ksef + ".xml", downloads_e2e::invoiceXml("FV/" + std::to_string(n)));
        records.push_back(downloads_e2e::record(ksef, "FV/" + std::to_string(n), "ABC"));
    }
    entries.emplace_back("_metadata.json", downloads_e2e::metadataOf(records));
    downloads_e2e::serve(server.service(), downloads_e2e::zipOf(entries, dir_));

    const auto r = run(server, {"--download-invoices", "--range-from", "2026-03-01", "--range-to", "2026-03-31",
                                "--out-dir", dir_ / "out", "--format", "pdf"});
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    // The order, the archive at the first poll, and one rendering for each of the five.
    EXPECT_EQ(server.requests(), 7);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.handshakes(), 1);
}

TEST_F(OneConnection, AnUploadAndItsPollsTravelOverOneConnectionThroughThePauses) {
    TlsServer server(e2e::kTlsPort, kKeepAlive, kLongIdle);
    ASSERT_EQ(server.startError(), "");
    const auto r = uploadInvoice(server, 3);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    // A dot for each of the three polls.
    EXPECT_NE(r.out.find("Waiting for results.....\n"), std::string::npos) << r.out;
    EXPECT_EQ(downloads_e2e::slurp(dir_ / "upo.xml").value_or("none"), "<UPO/>");
    EXPECT_EQ(server.requests(), 4);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.handshakes(), 1);
}

TEST_F(OneConnection, AServiceThatKeepsNoConnectionGetsANewOneForEveryRequest) {
    TlsServer server(e2e::kTlsPort, 1, kLongIdle);  // "Connection: close" on every answer
    ASSERT_EQ(server.startError(), "");
    const auto r = downloadMetadata(server, 5);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(server.requests(), 5);
    EXPECT_EQ(server.connections(), 5);
    EXPECT_EQ(server.handshakes(), 5);
}

TEST_F(OneConnection, AConnectionClosedDuringThePauseIsOpenedAgain) {
    // The service drops a connection idle for a second; the program pauses ten between polls.
    TlsServer server(e2e::kTlsPort, kKeepAlive, std::chrono::seconds(1));
    ASSERT_EQ(server.startError(), "");
    const auto r = uploadInvoice(server, 2);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(downloads_e2e::slurp(dir_ / "upo.xml").value_or("none"), "<UPO/>");
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(server.connections(), 2);
}

}  // namespace
