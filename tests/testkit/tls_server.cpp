#include "testkit/tls_server.hpp"

#include <httplib.h>

#include "testkit/process.hpp"
#include "testkit/server_loop.hpp"

namespace testkit {

TlsServer::TlsServer(int port) {
    // A certificate for 127.0.0.1 signed by its own key, trusted by nobody.
    const auto made = runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  dir_ / "key.pem", "-out", dir_ / "cert.pem"});
    if (made.status != 0) {
        error_ = "openssl: " + made.err;
        return;
    }
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(), (dir_ / "key.pem").c_str());
    if (!server_->is_valid()) {
        error_ = "the TLS server did not take its certificate";
        return;
    }
    server_->Post(".*", [this](const httplib::Request&, httplib::Response& res) {
        ++requests_;
        res.set_content("<html>rendered</html>", "text/html");
    });
    port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : server_->bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ <= 0) {
        error_ = port == 0 ? "no port to bind" : "cannot listen on 127.0.0.1:" + std::to_string(port);
        return;
    }
    loop_ = std::make_unique<ServerLoop>(*server_);
}

TlsServer::~TlsServer() {
    loop_.reset();
}

}  // namespace testkit
