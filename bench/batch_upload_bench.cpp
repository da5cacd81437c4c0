// A large batch: the program uploading a 200 MB ZIP to a local stub of the service that
// answers the status at once, beside curl -F uploading the same file to the same stub.
//   batch_upload_bench serve PORT          the stub: reads and drops the upload, answers true;
//                                          every status poll gets a finished job at once
//   batch_upload_bench compare ...         the side-by-side runner (startup_bench_runner.hpp)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "startup_bench_runner.hpp"
#include "stub_server.hpp"

namespace {

int serve(int port) {
    httplib::Server server;
    server.set_payload_max_length(std::size_t{4} << 30);
    server.Post("/api/box/upload/batch",
                [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                    std::size_t bytes = 0;
                    const auto count = [&bytes](const char*, std::size_t n) {
                        bytes += n;
                        return true;
                    };
                    if (req.is_multipart_form_data()) {
                        reader([](const httplib::MultipartFormData&) { return true; }, count);
                    } else {
                        reader(count);
                    }
                    res.set_content(bytes > 0 ? R"({"result":true})" : R"({"result":false})", "application/json");
                });
    server.Get(R"(/api/box/upload/batch/(.+))", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"uploadId":"bench","invoiceInfo":[],"sessionId":"20260101-SO-0000000000-0000000000-00","upo":"PFVQTy8+"})",
            "application/json");
    });
    return bench::serveStub(server, port);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "serve") return serve(std::atoi(argv[2]));
    if (const int rc = bench::runnerMain(argc, argv); rc >= 0) return rc;
    std::fprintf(stderr, "usage: batch_upload_bench serve PORT | compare BENCHMARK REPS cmd... [--vs-- cmd...]\n");
    return 1;
}
