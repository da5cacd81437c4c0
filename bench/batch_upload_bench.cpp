// A large batch: the program uploading a 200 MB ZIP to a local stub of the service that
// answers the status at once, beside curl -F uploading the same file to the same stub.
//   batch_upload_bench serve PORT          the stub: reads and drops the upload, answers true;
//                                          every status poll gets a finished job at once
//   batch_upload_bench compare|alone ...   the side-by-side runner (startup_bench_runner.hpp)
#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "startup_bench_runner.hpp"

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
        res.set_content(R"({"uploadId":"bench","invoiceInfo":[],"sessionId":"20260101-SO-0000000000-0000000000-00","upo":"PFVQTy8+"})",
                        "application/json");
    });
    // Bind over connections still in TIME_WAIT from an earlier run on the same port.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 2;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "serve") return serve(std::atoi(argv[2]));
    if (const int rc = bench::runnerMain(argc, argv); rc >= 0) return rc;
    std::fprintf(stderr, "usage: batch_upload_bench serve PORT | compare|alone LABEL REPS cmd... [--vs-- cmd...]\n");
    return 1;
}
