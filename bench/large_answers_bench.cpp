// Answers larger than memory should hold: the program's peak while it downloads an archive that
// holds a 300 MiB invoice, saves a 300 MiB rendering, and meets a 300 MiB page of metadata
// (which it refuses unread).
//   large_answers_bench serve PORT ZIP     the stub: ZIP is the archive of every download; a
//                                          rendering and a metadata page are 300 MiB each
//   large_answers_bench run BENCHMARK REPS STATUS cmd...
//                                          runs cmd REPS times, each ending with STATUS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "stub_server.hpp"

namespace {

constexpr std::size_t kLarge = std::size_t{300} << 20;

// An answer of kLarge bytes, head then fill, written a block at a time.
void large(httplib::Response& res, const std::string& type, std::string head, char fill) {
    res.set_content_provider(kLarge, type,
                             [head, fill](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 static const std::string block(std::size_t{1} << 20, fill);
                                 if (offset < head.size())
                                     return sink.write(head.data() + offset, std::min(length, head.size() - offset));
                                 return sink.write(block.data(), std::min(length, block.size()));
                             });
}

int serve(int port, const std::string& zipPath) {
    std::string archive;
    if (std::FILE* in = std::fopen(zipPath.c_str(), "rb")) {
        char block[1 << 16];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) archive.append(block, n);
        std::fclose(in);
    }
    if (archive.empty()) {
        std::fprintf(stderr, "no archive in %s\n", zipPath.c_str());
        return 2;
    }
    httplib::Server server;
    server.Post("/api/box/download/invoices", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"result":true})", "application/json");
    });
    server.Get(R"(/api/box/download/invoices/(.+))", [&archive](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive, "application/zip");
    });
    server.Post("/api/invoice/visualize", [](const httplib::Request&, httplib::Response& res) {
        large(res, "application/pdf", "%PDF-1.7\n", '%');
    });
    server.Post("/api/invoice/metadata", [](const httplib::Request&, httplib::Response& res) {
        large(res, "application/json", R"({"hasMore":false,"isTruncated":false,"invoices":[],"pad":")", ' ');
    });
    return bench::serveStub(server, port);
}

int run(const std::string& benchmark, int reps, int status, const std::vector<std::string>& command) {
    bool allOk = true;
    for (int i = 0; i < reps; ++i) {
        const bench::ChildRun r = bench::runChild(command);
        bench::sample(benchmark, "ours", "wall_ms", r.wallMs);
        bench::sample(benchmark, "ours", "peak_mib", r.peakMiB);
        if (r.status != status) {
            std::fprintf(stderr, "%s: the run exited %d, not %d\n", benchmark.c_str(), r.status, status);
            allOk = false;
        }
    }
    return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "serve") return serve(std::atoi(argv[2]), argv[3]);
    if (argc >= 6 && std::string(argv[1]) == "run")
        return run(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::vector<std::string>(argv + 5, argv + argc));
    std::fprintf(stderr, "usage: large_answers_bench serve PORT ZIP | run BENCHMARK REPS STATUS cmd...\n");
    return 1;
}
