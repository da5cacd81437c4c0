// A failure without an answer from the service keeps the specified error text, and carries
// as its cause what went wrong in words a user can act on: an untrusted certificate, a proxy
// that refused or wants credentials, nothing listening. Never a password or the key.
#include <gtest/gtest.h>

#include <string>

#include "client/brisval_client.hpp"
#include "proxy_environment.hpp"
#include "testkit/auth_proxy.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/tls_server.hpp"

namespace {

using client::BrisvalClient;

const std::string kTransport = "5005: Funkcja wygenerowała wyjątek";
const std::string kFormat = "5004: Odpowiedź serwisu Brisval ma nieprawidłowy format";

std::string local(int port) { return "127.0.0.1:" + std::to_string(port); }

struct Failure {
    std::string line, cause;
};

// One rendering request; the error's text and the cause it keeps.
Failure renderThrough(const std::string& baseUrl, const std::string& proxy = {}) {
    auto api = BrisvalClient::NewBrisvalClient(baseUrl, "key-id", "Sekret-Key-77");
    if (!proxy.empty()) {
        if (auto set = api.SetWebProxy(proxy); !set) return {set.error().message(), "SetWebProxy"};
    }
    client::KsefUpoVisualizeRequest request;
    request.UpoData = "PFVQTy8+";
    request.OutputFormat = "html";
    request.OutputLanguage = "en";
    const auto rendered = api.KsefUpoVisualize(request);
    if (rendered) return {"no failure", ""};
    const util::Error* cause = rendered.error().unshownCause();
    return {rendered.error().message(), cause ? cause->message() : "no cause"};
}

class FailureCauses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tls_.startError(), ""); }
    std::string https() const { return "https://" + local(tls_.port()) + "/api"; }
    std::string proxyUrl(const std::string& userInfo) const { return "http://" + userInfo + local(proxy_.port()); }

    testkit::TlsServer tls_;
    testkit::AuthProxy proxy_{"proxyuser", "Proxy-Pw-5"};
};

TEST_F(FailureCauses, EachFailureNamesItsCause) {
    const testkit::ClosedPort refusing;
    const int closed = refusing.port();
    testkit::FakeServer plain;  // a service reached through the proxy without a tunnel
    const std::string http = "http://" + local(plain.port()) + "/api";
    const struct {
        const char* name;
        std::string url, proxy, line, cause;
    } cases[] = {
        {"untrusted certificate", https(), "", kTransport,
         "the certificate of 127.0.0.1 is not trusted (SSL certificate problem: self-signed certificate)"},
        {"service down", "http://" + local(closed) + "/api", "", kTransport,
         "could not connect to " + local(closed) + ": connection refused"},
        {"dead proxy port", https(), "http://proxyuser:Proxy-Pw-5@" + local(closed), kTransport,
         "could not connect to the proxy " + local(closed) + ": connection refused"},
        {"proxy refuses the password", https(), proxyUrl("proxyuser:wrong@"), kTransport,
         "the proxy " + local(proxy_.port()) + " refused the credentials (407)"},
        {"proxy without credentials", https(), proxyUrl(""), kTransport,
         "the proxy " + local(proxy_.port()) + " asks for credentials, and none were given (407)"},
        {"proxy refuses a plain request", http, proxyUrl("proxyuser:wrong@"), kFormat,
         "the proxy " + local(proxy_.port()) + " refused the credentials (407)"},
        {"tunnel opened, certificate untrusted", https(), proxyUrl("proxyuser:Proxy-Pw-5@"), kTransport,
         "the certificate of 127.0.0.1 is not trusted (SSL certificate problem: self-signed certificate)"},
    };
    for (const auto& c : cases) {
        const Failure f = renderThrough(c.url, c.proxy);
        EXPECT_EQ(f.line, c.line) << c.name;
        EXPECT_EQ(f.cause, c.cause) << c.name;
    }
    EXPECT_EQ(tls_.requests(), 0);
}

// A proxy variable that is no address is named with its value, without the user info; the
// service, which was never tried, is not blamed.
TEST(FailureCausesOfTheEnvironment, MalformedProxySettingIsNamed) {
    const testkit::ClosedPort refusing;
    const std::string service = "http://" + local(refusing.port()) + "/api";
    const struct {
        const char* variable;
        std::string value, cause;
    } cases[] = {
        {"http_proxy", "http://user:secret@127.0.0.1:99999",
         "the proxy setting is malformed: http_proxy=http://127.0.0.1:99999"},
        {"http_proxy", "http://user:secret@[::1:3128", "the proxy setting is malformed: http_proxy=http://[::1:3128"},
        {"all_proxy", "user:secret@127.0.0.1:99999", "the proxy setting is malformed: all_proxy=127.0.0.1:99999"},
    };
    for (const auto& c : cases) {
        const unit::ProxyEnvironment env({{c.variable, c.value}});
        const Failure f = renderThrough(service);
        EXPECT_EQ(f.line, kTransport) << c.value;
        EXPECT_EQ(f.cause, c.cause) << c.value;
    }
}

// The CONNECT that opens the tunnel names the program, carries the proxy's credentials and
// nothing of the service's.
TEST_F(FailureCauses, ConnectCarriesTheUserAgentButNotTheKey) {
    static_cast<void>(renderThrough(https(), proxyUrl("proxyuser:Proxy-Pw-5@")));
    const auto heads = proxy_.heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0].starts_with("CONNECT 127.0.0.1:" + std::to_string(tls_.port()) + " HTTP/1.1\r\n")) << heads[0];
    EXPECT_NE(heads[0].find("\r\nUser-Agent: BrisvalClient/"), std::string::npos) << heads[0];
    EXPECT_NE(heads[0].find("\r\nProxy-Authorization: Basic "), std::string::npos) << heads[0];
    EXPECT_EQ(heads[0].find("\r\nAuthorization:"), std::string::npos) << heads[0];
}

// The last-error record keeps the details as before; the cause is an addition.
TEST_F(FailureCauses, LastErrorKeepsTheDetails) {
    const testkit::ClosedPort refusing;
    const int closed = refusing.port();
    auto api = BrisvalClient::NewBrisvalClient("http://" + local(closed) + "/api", "key-id", "key");
    const auto answer = api.BoxUploadInvoiceStatus("abc");
    ASSERT_FALSE(answer);
    const auto last = api.GetLastError();
    ASSERT_TRUE(last && last->Details);
    EXPECT_TRUE(last->Details->starts_with("GET http://" + local(closed) + "/api/box/upload/invoice/abc: "))
        << *last->Details;
}

}  // namespace
