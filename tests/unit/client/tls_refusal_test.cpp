// Certificate checks are never off: a service behind a self-signed certificate is refused
// before any request reaches it, even one that would answer perfectly well.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "client/brisval_client.hpp"
#include "testkit/tls_server.hpp"

namespace {

using client::BrisvalClient;

class TlsRefusal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(server_.startError(), ""); }
    testkit::TlsServer server_;
};

TEST_F(TlsRefusal, SelfSignedServiceIsRefused) {
    // The server itself works for a client that does not check certificates.
    httplib::SSLClient lax("127.0.0.1", server_.port());
    lax.enable_server_certificate_verification(false);
    auto answer = lax.Post("/api/invoice/upo/visualize", "{}", "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    ASSERT_EQ(server_.requests(), 1);

    auto api = BrisvalClient::NewBrisvalClient("https://127.0.0.1:" + std::to_string(server_.port()) + "/api", "key-id",
                                               "secret");
    client::KsefUpoVisualizeRequest request;
    request.UpoData = "PFVQTy8+";
    request.OutputFormat = "html";
    request.OutputLanguage = "en";
    const auto rendered = api.KsefUpoVisualize(request);
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error().message(), "5005: Funkcja wygenerowała wyjątek");
    const auto last = api.GetLastError();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Code, 5005);
    ASSERT_TRUE(last->Details);
    EXPECT_NE(last->Details->find("certificate"), std::string::npos) << *last->Details;
    EXPECT_EQ(server_.requests(), 1);  // nothing arrived from the refused client
}

}  // namespace
