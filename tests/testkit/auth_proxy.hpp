#pragma once
// A forward proxy on 127.0.0.1 that asks for Basic credentials, as company proxies do. With
// the right ones, CONNECT opens a tunnel to the named host and port; every other request, and
// any request without the right credentials, gets "407 Proxy Authentication Required" with an
// HTML page. The heads of all requests are kept, so a test can see what reached the proxy.
//
//   testkit::AuthProxy proxy("user", "pass");
//   ... --proxy http://user:pass@127.0.0.1:<proxy.port()> ...
//   proxy.heads();   // {"CONNECT 127.0.0.1:443 HTTP/1.1\r\nHost: ...", ...}
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

class AuthProxy {
public:
    AuthProxy(std::string user, std::string password);  // listens on a free port
    ~AuthProxy();
    AuthProxy(const AuthProxy&) = delete;
    AuthProxy& operator=(const AuthProxy&) = delete;

    int port() const { return port_; }
    // The head of every request so far, as it arrived (lines joined by CR LF).
    std::vector<std::string> heads() const;

private:
    void serve();
    void handle(int fd);

    std::string expected_;  // the Proxy-Authorization value that opens the door
    int listenFd_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testkit
