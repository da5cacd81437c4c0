// The metadata download at scale: a local stub of the service serves pre-built pages of 200
// rows, and the real program downloads them all and writes CSV or JSON. The figures are the
// child process's own CPU time (user + system, from wait4) per row and its peak resident set.
// Beside it, curl fetches the same pages (the transfer alone) when its path is given.
//   bench_download_metadata CLI ROWS [csv|json|both] [REPS] [CURL]
// CLI is brisval-cli-sandbox of the same build (it calls 127.0.0.1 on the build's sandbox port,
// where the stub listens).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_common.hpp"
#include "metadata_pages.hpp"
#include "stub_server.hpp"
#include "util/file.hpp"

namespace {

constexpr int kPort = BRISVAL_E2E_SANDBOX_PORT;
void report(const std::string& benchmark, const char* side, const bench::ChildRun& run, long rows) {
    bench::sample(benchmark, side, "cpu_us_per_row", run.cpuSeconds / static_cast<double>(rows) * 1e6);
    bench::sample(benchmark, side, "peak_bytes_per_row", run.peakMiB * 1048576.0 / static_cast<double>(rows));
    bench::sample(benchmark, side, "wall_ms", run.wallMs);
}

// Serves the pages of rows until killed.
int servePages(long rows) {
    const std::vector<std::string> pages = bench::buildPages(rows);
    httplib::Server server;
    server.Post("/api/invoice/metadata", [&pages](const httplib::Request& req, httplib::Response& res) {
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        const long offset = body.is_object() ? body.value("pageOffset", -1L) : -1L;
        if (offset < 0 || offset >= static_cast<long>(pages.size())) {
            res.status = 400;
            res.set_content(R"({"error":{"code":400,"description":"bad page"}})", "application/json");
            return;
        }
        res.set_content(pages[static_cast<std::size_t>(offset)], "application/json");
    });
    return bench::serveStub(server, kPort);
}

// Whether something listens on port within a few seconds.
bool waitForPort(int port) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_download_metadata CLI ROWS [csv|json|both] [REPS] [CURL]\n");
        return 1;
    }
    const std::string cli = argv[1];
    const long rows = std::max(1L, std::atol(argv[2]));
    const std::string which = argc > 3 ? argv[3] : "both";
    const int reps = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    const std::string curl = argc > 5 ? argv[5] : "";

    // The pages are built and served by a process of their own: a child forked from the
    // process that holds them would count them in its peak memory.
    const pid_t server = ::fork();
    if (server < 0) return 2;
    if (server == 0) _exit(servePages(rows));
    if (!waitForPort(kPort)) {
        ::kill(server, SIGTERM);
        return 2;
    }

    char dirTemplate[] = "/tmp/bench-dlmeta-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
    const std::string config = dir + "/curl.config";
    if (auto st = util::writeFile(
            config, bench::curlConfig(fmt::format("http://127.0.0.1:{}", kPort), bench::pageCount(rows)), 0600);
        !st)
        return 2;
    int rc = 0;
    for (int i = 0; i < reps; ++i) {
        for (const std::string format : {"csv", "json"}) {
            if (which != "both" && which != format) continue;
            const std::string out = dir + "/metadata." + format;
            const auto run = bench::runChild({cli, "--download-metadata", "--env", "prod", "--key-id", "demo", "--key",
                                              "demo-key", "--range-from", "2025-03-01", "--range-to", "2025-03-31",
                                              "--format", format, "--out-file", out});
            if (run.status != 0) rc = 2;
            report("metadata-" + format, "ours", run, rows);
            std::remove(out.c_str());
            if (!curl.empty()) {
                const auto ref = bench::runChild({curl, "-s", "-S", "-f", "-K", config});
                if (ref.status != 0) rc = 2;
                report("metadata-" + format, "ref", ref, rows);
            }
        }
    }
    std::remove(config.c_str());
    rmdir(dir.c_str());
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return rc;
}
