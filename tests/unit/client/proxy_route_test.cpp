// The route the program names in a cause is the one libcurl takes: each case decides it with
// proxyRoute and watches where libcurl's own connection goes under the same environment.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "client/http/proxy_route.hpp"
#include "proxy_environment.hpp"

namespace {

using client::http::proxyRoute;

// A socket that listens on loopback and never accepts: a connection waits in its queue.
class Listener {
public:
    explicit Listener(bool ipv6 = false) {
        sockaddr_storage storage{};
        socklen_t size = 0;
        if (ipv6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(storage);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            size = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(storage);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof a;
        }
        fd_ = ::socket(storage.ss_family, SOCK_STREAM, 0);
        auto* address = reinterpret_cast<sockaddr*>(&storage);
        if (fd_ < 0 || ::bind(fd_, address, size) != 0 || ::listen(fd_, SOMAXCONN) != 0 ||
            ::getsockname(fd_, address, &size) != 0)
            return;
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                           : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }  // 0 when it could not listen

private:
    int fd_ = -1;
    int port_ = 0;
};

struct CurlCleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistCleanup {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The port libcurl connects to for url under the current environment; a host name is
// resolved to 127.0.0.1 by libcurl's own table, not the system's.
long libcurlConnectsTo(const std::string& url, const std::string& host, int port) {
    std::unique_ptr<CURL, CurlCleanup> h(curl_easy_init());
    std::unique_ptr<curl_slist, SlistCleanup> resolve;
    if (!host.starts_with('['))
        resolve.reset(curl_slist_append(nullptr, (host + ":" + std::to_string(port) + ":127.0.0.1").c_str()));
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(h.get(), CURLOPT_CONNECT_ONLY, 1L);
    if (const CURLcode rc = curl_easy_perform(h.get()); rc != CURLE_OK) {
        ADD_FAILURE() << url << ": " << curl_easy_strerror(rc);
        return -1;
    }
    long reached = 0;
    curl_easy_getinfo(h.get(), CURLINFO_PRIMARY_PORT, &reached);
    return reached;
}

class ProxyRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(proxy_.port(), 0);
        ASSERT_NE(other_.port(), 0);
        ASSERT_NE(direct_.port(), 0);
        ASSERT_NE(direct6_.port(), 0) << "no IPv6 loopback";
    }
    std::string proxyAt(const Listener& l) const { return "http://127.0.0.1:" + std::to_string(l.port()); }
    int directPort(const std::string& host) const { return host.starts_with('[') ? direct6_.port() : direct_.port(); }
    std::string url(const std::string& host) const {
        return "http://" + host + ":" + std::to_string(directPort(host)) + "/";
    }

    // The port the program says the request goes to, and the one libcurl reached.
    std::pair<long, long> routes(const std::string& host) const {
        const auto route = proxyRoute(std::nullopt, url(host));
        long program = directPort(host);
        if (route) {
            const auto colon = route->hostPort.rfind(':');
            program = route->hostPort.starts_with("127.0.0.1:") ? std::stol(route->hostPort.substr(colon + 1)) : -1;
        }
        return {program, libcurlConnectsTo(url(host), host, directPort(host))};
    }

    Listener proxy_, other_, direct_, direct6_{true};
};

TEST_F(ProxyRouteTest, NoProxyFormsRouteAsLibcurlDoes) {
    const struct {
        const char* host;
        const char* noProxy;
        bool proxied;
    } cases[] = {
        // names: the host or a domain above it, dots at either end and case ignored
        {"svc.example.com", "example.com", false},
        {"svc.example.com", ".example.com", false},
        {"svc.example.com", "EXAMPLE.Com", false},
        {"svc.example.com", "example.com.", false},
        {"svc.example.com", "ample.com", true},
        {"svc.example.com.", "example.com", false},
        {"svc.example.com.", "svc.example.com", false},
        {"svc.example.com", "svc.example.com:80", true},
        {"localhost", "localhost", false},
        // separators: commas, blanks, tabs, mixed, empty entries
        {"svc.example.com", "other.org,example.com", false},
        {"svc.example.com", "other.org example.com", false},
        {"svc.example.com", "other.org ,\texample.com", false},
        {"svc.example.com", ",, example.com ,", false},
        {"svc.example.com", ",,other.org,,", true},
        {"svc.example.com", "other.org;example.com", true},
        // "*" counts only as the whole list
        {"svc.example.com", "*", false},
        {"svc.example.com", "*,other.org", true},
        {"svc.example.com", " *", true},
        // IPv4: by address and range, never by name
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "localhost 127.0.0.1", false},
        {"127.0.0.1", "127.0.0.0/8", false},
        {"127.0.0.1", "10.0.0.0/8", true},
        {"127.0.0.1", "127.0.0.0/31", false},
        {"127.0.0.1", "127.0.0.2/31", true},
        {"127.0.0.1", "127.0.0.1/32", false},
        {"127.0.0.1", "127.0.0.0/0", true},
        {"127.0.0.1", "127.0.0.0/33", true},
        {"127.0.0.1", "127.0.0.1:80", true},
        {"127.0.0.1", "localhost", true},
        {"127.0.0.1", "0.0.1", true},
        {"127.1", "127.0.0.1", false},
        // IPv6: libcurl compares the address without brackets as a name, so no ranges
        {"[::1]", "::1", false},
        {"[::1]", "localhost,::1", false},
        {"[0:0::1]", "::1", false},
        {"[::1]", "::1/128", true},
        {"[::1]", "::/0", true},
        {"[::1]", "[::1]", true},
    };
    for (const auto& c : cases) {
        const unit::ProxyEnvironment env({{"http_proxy", proxyAt(proxy_)}, {"no_proxy", c.noProxy}});
        const auto [program, libcurl] = routes(c.host);
        const long expected = c.proxied ? proxy_.port() : directPort(c.host);
        EXPECT_EQ(libcurl, expected) << c.host << " no_proxy=\"" << c.noProxy << "\"";
        EXPECT_EQ(program, libcurl) << c.host << " no_proxy=\"" << c.noProxy << "\"";
    }
}

TEST_F(ProxyRouteTest, VariablesTakePrecedenceAsInLibcurl) {
    const std::string first = proxyAt(proxy_), second = proxyAt(other_);
    const struct {
        const char* name;
        std::vector<std::pair<const char*, std::string>> env;
        const Listener* reached;  // none: direct
    } cases[] = {
        {"http_proxy before all_proxy", {{"http_proxy", first}, {"all_proxy", second}}, &proxy_},
        {"HTTP_PROXY is not read", {{"HTTP_PROXY", first}}, nullptr},
        {"HTTP_PROXY is not read, all_proxy is", {{"HTTP_PROXY", first}, {"all_proxy", second}}, &other_},
        {"https_proxy is not for http", {{"https_proxy", first}, {"HTTPS_PROXY", first}}, nullptr},
        {"empty http_proxy counts as unset", {{"http_proxy", ""}, {"ALL_PROXY", second}}, &other_},
        {"all_proxy before ALL_PROXY", {{"all_proxy", first}, {"ALL_PROXY", second}}, &proxy_},
        {"NO_PROXY when no_proxy is empty",
         {{"http_proxy", first}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}},
         nullptr},
        {"no_proxy before NO_PROXY",
         {{"http_proxy", first}, {"no_proxy", "other.org"}, {"NO_PROXY", "127.0.0.1"}},
         &proxy_},
    };
    for (const auto& c : cases) {
        const unit::ProxyEnvironment env(c.env);
        const auto [program, libcurl] = routes("127.0.0.1");
        EXPECT_EQ(libcurl, c.reached ? c.reached->port() : direct_.port()) << c.name;
        EXPECT_EQ(program, libcurl) << c.name;
    }
}

// The route to a proxy setting that is no address keeps the variable, never the password.
TEST(ProxyRoute, MalformedSettingIsNamedWithoutItsUserInfo) {
    const struct {
        std::string value, setting;
    } cases[] = {
        {"http://user:secret@127.0.0.1:99999", "http_proxy=http://127.0.0.1:99999"},
        {"http://user:secret@[::1:3128", "http_proxy=http://[::1:3128"},
        {"user:secret@127.0.0.1:99999", "http_proxy=127.0.0.1:99999"},
        {"user:se/cret@proxy.example.com", "http_proxy=proxy.example.com"},
        {"//127.0.0.1:3128", "http_proxy=//127.0.0.1:3128"},
    };
    for (const auto& c : cases) {
        const unit::ProxyEnvironment env({{"http_proxy", c.value}});
        const auto route = proxyRoute(std::nullopt, "http://127.0.0.1:8080/api");
        ASSERT_TRUE(route) << c.value;
        EXPECT_EQ(route->hostPort, "") << c.value;
        EXPECT_EQ(route->setting, c.setting) << c.value;
    }
}

}  // namespace
