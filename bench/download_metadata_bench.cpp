// The metadata download at scale: a local stub of the service serves pre-built pages of 200
// rows, and the real program downloads them all and writes CSV or JSON. The figures are the
// child process's own CPU time (user + system, from wait4) per row and its peak resident set.
//   bench_download_metadata CLI ROWS [csv|json|both]
// CLI is brisval-cli-sandbox (it calls 127.0.0.1:18089, where the stub listens).
#include <httplib.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_common.hpp"

namespace {

constexpr int kPort = 18089;
constexpr int kPageSize = 200;

const char* const kSellers[] = {"ABC Sp. z o.o.", "Przedsiębiorstwo Handlowe \"Łąka\" S.A.", "Jan Kowalski Usługi",
                                "Hurtownia; Średnik i Partnerzy sp.j.", "ŁÓDŹ ŻÓŁW Spółka Jawna"};

nlohmann::json row(long n) {
    return {{"invoiceType", n % 7 == 0 ? "KOR" : "VAT"},
            {"invoiceNumber", fmt::format("FV/{}/03/2025", n)},
            {"ksefNumber", fmt::format("5265877635-20250304-{:012X}-{:02X}", n * 7919, n % 256)},
            {"issueDate", "2025-03-04"},
            {"seller", {{"identifier", fmt::format("{:010}", 5260000000 + n % 9973)},
                        {"name", kSellers[n % 5]},
                        {"address", "ul. Przykładowa 1, 00-001 Warszawa"}}},
            {"buyer", {{"identifier", "5265877635"}, {"name", "Przykładowa Firma Testowa sp. z o.o."}}},
            {"currency", n % 11 == 7 ? "EUR" : "PLN"},
            {"netAmount", static_cast<double>(n % 100000) / 100 + 10},
            {"vatAmount", static_cast<double>(n % 100000) / 100 * 0.23},
            {"grossAmount", static_cast<double>(n % 100000) / 100 * 1.23 + 10},
            {"acquisitionDate", fmt::format("2025-03-04T{:02}:{:02}:{:02}.{:07}+01:00", n / 3600 % 24, n / 60 % 60,
                                            n % 60, n * 7 % 10000000)},
            {"permanentStorageDate", fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", n / 3600 % 24, n / 60 % 60, n % 60)},
            {"invoicingMode", n % 3 == 0 ? "offline" : "online"}};
}

std::vector<std::string> buildPages(long rows) {
    std::vector<std::string> pages;
    const long count = rows == 0 ? 1 : (rows + kPageSize - 1) / kPageSize;
    for (long p = 0; p < count; ++p) {
        nlohmann::json invoices = nlohmann::json::array();
        for (long n = p * kPageSize; n < std::min(rows, (p + 1) * kPageSize); ++n) invoices.push_back(row(n));
        pages.push_back(nlohmann::json{{"hasMore", p + 1 < count}, {"isTruncated", false}, {"invoices", invoices}}.dump());
    }
    return pages;
}

struct ChildFigures {
    int status;
    double cpuSeconds;
    double peakKiB;
};

ChildFigures runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, bench::cpuSecondsOf(ru), static_cast<double>(ru.ru_maxrss)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_download_metadata CLI ROWS [csv|json|both]\n");
        return 1;
    }
    const std::string cli = argv[1];
    const long rows = std::atol(argv[2]);
    const std::string which = argc > 3 ? argv[3] : "both";

    const std::vector<std::string> pages = buildPages(rows);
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
    // Bind over connections still in TIME_WAIT from an earlier run on the same port.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!server.bind_to_port("127.0.0.1", kPort)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", kPort);
        return 2;
    }
    std::thread listener([&server] { server.listen_after_bind(); });

    char dirTemplate[] = "/tmp/bench-dlmeta-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
    int rc = 0;
    std::printf("== metadata download, %ld rows in %zu pages (child process: CPU = user + system)\n", rows,
                pages.size());
    for (const std::string format : {"csv", "json"}) {
        if (which != "both" && which != format) continue;
        const std::string out = dir + "/metadata." + format;
        const auto f = runChild({cli, "--download-metadata", "--env", "prod", "--key-id", "demo", "--key", "demo-key",
                                 "--range-from", "2025-03-01", "--range-to", "2025-03-31", "--format", format,
                                 "--out-file", out});
        const double perRow = rows ? f.cpuSeconds / static_cast<double>(rows) * 1e6 : 0;
        const double kibPerRow = rows ? f.peakKiB / static_cast<double>(rows) : 0;
        std::printf("   %-4s status %d  cpu %.3f s  %.2f us/row  peak RSS %.1f MiB  %.0f B/row\n", format.c_str(),
                    f.status, f.cpuSeconds, perRow, f.peakKiB / 1024, kibPerRow * 1024);
        if (f.status != 0) rc = 2;
        std::remove(out.c_str());
    }
    rmdir(dir.c_str());
    server.stop();
    listener.join();
    return rc;
}
