// A transfer in which nothing moves for the stall limit ends as a transport failure that
// names the silent peer; one that moves, however slowly, runs to its end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "client/brisval_client.hpp"
#include "testkit/slow_peer.hpp"
#include "util/file.hpp"

namespace {

using namespace std::chrono_literals;

struct Rendered {
    std::string result, cause;
};

Rendered render(int port, std::chrono::seconds limit, const std::string& proxy = {}, std::string upo = "PFVQTy8+") {
    auto api = client::BrisvalClient::NewBrisvalClient("http://127.0.0.1:" + std::to_string(port) + "/api", "key-id",
                                                       "Sekret-Key-77");
    if (!proxy.empty()) {
        EXPECT_TRUE(api.SetWebProxy(proxy));
    }
    api.SetStallLimit(limit);
    client::KsefUpoVisualizeRequest request;
    request.UpoData = std::move(upo);
    request.OutputFormat = "html";
    request.OutputLanguage = "en";
    const auto rendered = api.KsefUpoVisualize(request);
    if (rendered) {
        std::string bytes;
        EXPECT_TRUE(util::appendRest(bytes, rendered->file()));
        return {bytes, ""};
    }
    const util::Error* cause = rendered.error().unshownCause();
    return {rendered.error().message(), cause ? cause->message() : "no cause"};
}

TEST(StallLimit, ASilentPeerIsNamed) {
    testkit::SlowPeer silent;
    ASSERT_EQ(silent.startError(), "");
    const std::string at = "127.0.0.1:" + std::to_string(silent.port());
    const Rendered direct = render(silent.port(), 1s);
    EXPECT_EQ(direct.result, "5005: Funkcja wygenerowała wyjątek");
    EXPECT_EQ(direct.cause, "nothing came from " + at + " for 1 second");

    // Through a proxy that accepts the connection and then says nothing, the proxy is named.
    const Rendered proxied = render(1, 2s, "http://" + at);
    EXPECT_EQ(proxied.result, "5005: Funkcja wygenerowała wyjątek");
    EXPECT_EQ(proxied.cause, "nothing came from the proxy " + at + " for 2 seconds");
}

TEST(StallLimit, ASlowTransferThatMovesIsNotCut) {
    // Eight bytes 300 ms apart: longer than the limit in all, never a second without a byte.
    testkit::SlowPeer trickle("<html/>\n", 300ms);
    ASSERT_EQ(trickle.startError(), "");
    const Rendered slow = render(trickle.port(), 1s);
    EXPECT_EQ(slow.result, "<html/>\n");
    EXPECT_EQ(slow.cause, "");
}

TEST(StallLimit, ASlowUploadThatMovesIsNotCut) {
    // 8 MB taken 128 KB every 50 ms: more than three seconds of sending while no byte comes
    // back, and never two seconds in which nothing moves. (libcurl first waits a second for
    // the server's "100 Continue"; the buffers of the system hold a part of the body, and the
    // peer takes that within the limit too.)
    testkit::SlowPeer reader("<html/>", testkit::SlowPeer::SlowRead{128 * 1024, 50ms});
    ASSERT_EQ(reader.startError(), "");
    const Rendered slow = render(reader.port(), 2s, {}, std::string(8'000'000, 'A'));
    EXPECT_EQ(slow.result, "<html/>");
    EXPECT_EQ(slow.cause, "");
}

}  // namespace
