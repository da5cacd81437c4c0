// Start-up and one request: the program rendering a 10 KB invoice against a local stub of
// the service, beside curl posting the same JSON body to the same stub.
//   startup_bench prepare DIR            writes DIR/invoice.xml (10 KB) and DIR/body.json
//   startup_bench serve PORT             the stub: answers every rendering with 10 KB of HTML
//   startup_bench compare ...            the side-by-side runner (startup_bench_runner.hpp)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "startup_bench_runner.hpp"
#include "stub_server.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"

namespace {

int prepare(const std::string& dir) {
    std::string invoice = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura>\n";
    for (int i = 0; invoice.size() < 10 * 1024 - 32; ++i)
        invoice += "  <FaWiersz><NrWiersza>" + std::to_string(i) + "</NrWiersza><P_7>Towar</P_7></FaWiersz>\n";
    invoice += "</Faktura>\n";
    // The body the program sends for --invoice-visualize without a KSeF number.
    const std::string body = "{\"invoiceData\":\"" + util::base64Encode(invoice) +
                             "\",\"offline\":true,\"outputFormat\":\"html\",\"outputLanguage\":\"pl\"}";
    for (const auto& [name, bytes] : {std::pair{"/invoice.xml", invoice}, std::pair{"/body.json", body}}) {
        if (auto st = util::writeFile(dir + name, bytes, 0644); !st) {
            std::fprintf(stderr, "%s\n", st.error().message().c_str());
            return 2;
        }
    }
    return 0;
}

int serve(int port) {
    httplib::Server server;
    const std::string html = "<html><body>" + std::string(10 * 1024, 'x') + "</body></html>";
    server.Post("/api/invoice/visualize",
                [&html](const httplib::Request&, httplib::Response& res) { res.set_content(html, "text/html"); });
    return bench::serveStub(server, port);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "prepare") return prepare(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "serve") return serve(std::atoi(argv[2]));
    if (const int rc = bench::runnerMain(argc, argv); rc >= 0) return rc;
    std::fprintf(stderr,
                 "usage: startup_bench prepare DIR | serve PORT | compare BENCHMARK REPS cmd... [--vs-- cmd...]\n");
    return 1;
}
