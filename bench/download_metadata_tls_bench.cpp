// The metadata download over TLS: the tests' local HTTPS server (testkit::TlsServer, one kept
// connection) serves 20 pages of 200 rows, brisval-cli-tls downloads them as CSV, and curl
// fetches the same pages over one connection, trusting the same certificate. The figures are
// each child's wall time and its own CPU time, and the TLS handshakes the server completed
// for it (one each: the run keeps its connection).
//   bench_download_metadata_tls CLI CURL [REPS]
// CLI is brisval-cli-tls of a build whose TLS port (BRISVAL_E2E_TLS_PORT) is this one's.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_common.hpp"
#include "metadata_pages.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/tls_server.hpp"
#include "util/file.hpp"

namespace {

constexpr int kPort = BRISVAL_E2E_TLS_PORT;
constexpr long kRows = 20L * bench::kPageSize;

void report(const char* side, const bench::ChildRun& run, int handshakes) {
    bench::sample("metadata-tls", side, "wall_ms", run.wallMs);
    bench::sample("metadata-tls", side, "cpu_ms", run.cpuSeconds * 1e3);
    bench::sample("metadata-tls", side, "handshakes", handshakes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_download_metadata_tls CLI CURL [REPS]\n");
        return 1;
    }
    const std::string cli = argv[1];
    const std::string curl = argv[2];
    const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;

    testkit::TlsServer server(kPort);
    if (!server.startError().empty()) {
        std::fprintf(stderr, "TLS server: %s\n", server.startError().c_str());
        return 2;
    }
    const std::vector<std::string> pages = bench::buildPages(kRows);
    server.service().setHandler([&pages](const testkit::RecordedRequest& request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const long offset = body.is_object() ? body.value("pageOffset", -1L) : -1L;
        if (offset < 0 || offset >= static_cast<long>(pages.size()))
            return testkit::Reply(400, R"({"error":{"code":400,"description":"bad page"}})");
        return testkit::Reply(200, pages[static_cast<std::size_t>(offset)]);
    });

    testkit::ScratchDir dir;
    const std::string config = dir / "curl.config";
    const std::string origin = fmt::format("https://127.0.0.1:{}", kPort);
    const std::string trust = fmt::format("cacert = \"{}\"\n", server.certificate());
    if (auto st = util::writeFile(config, bench::curlConfig(origin, bench::pageCount(kRows), trust), 0600); !st)
        return 2;
    // The program trusts the server's certificate alone, and reaches it without a proxy.
    ::setenv("SSL_CERT_FILE", server.certificate().c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", "", 1);
    ::setenv("SSL_CERT_DIR", "", 1);
    for (const char* proxy : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(proxy);
    server.service().clearRequests();

    int rc = 0;
    const std::string out = dir / "metadata.csv";
    for (int i = 0; i < reps; ++i) {
        int before = server.handshakes();
        const auto run =
            bench::runChild({cli, "--download-metadata", "--key-id", "demo", "--key", "demo-key", "--range-from",
                             "2025-03-01", "--range-to", "2025-03-31", "--format", "csv", "--out-file", out});
        if (run.status != 0) rc = 2;
        report("ours", run, server.handshakes() - before);
        before = server.handshakes();
        const auto ref = bench::runChild({curl, "-s", "-S", "-f", "-K", config});
        if (ref.status != 0) rc = 2;
        report("ref", ref, server.handshakes() - before);
    }
    return rc;
}
