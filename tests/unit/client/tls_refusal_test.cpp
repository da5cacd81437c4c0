// Certificate checks are never off: a service behind a self-signed certificate is refused
// before any request reaches it, even one that would answer perfectly well.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client/brisval_client.hpp"
#include "testkit/process.hpp"

namespace {

using client::BrisvalClient;

class TlsRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisval-tls-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // A certificate for 127.0.0.1 signed by its own key, trusted by nobody.
        const auto made = testkit::runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                                               "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                               "-keyout", dir_ + "/key.pem", "-out", dir_ + "/cert.pem"});
        ASSERT_EQ(made.status, 0) << made.err;
        server_ = std::make_unique<httplib::SSLServer>((dir_ + "/cert.pem").c_str(), (dir_ + "/key.pem").c_str());
        ASSERT_TRUE(server_->is_valid());
        server_->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++requests_;
            res.set_content("<html>rendered</html>", "text/html");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // Bound already: connections wait in the backlog until the loop runs.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    void TearDown() override {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string dir_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
};

TEST_F(TlsRefusal, SelfSignedServiceIsRefused) {
    // The server itself works for a client that does not check certificates.
    httplib::SSLClient lax("127.0.0.1", port_);
    lax.enable_server_certificate_verification(false);
    auto answer = lax.Post("/api/invoice/upo/visualize", "{}", "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    ASSERT_EQ(requests_, 1);

    auto api = BrisvalClient::NewBrisvalClient("https://127.0.0.1:" + std::to_string(port_) + "/api", "key-id", "secret");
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
    EXPECT_EQ(requests_, 1);  // nothing arrived from the refused client
}

}  // namespace
