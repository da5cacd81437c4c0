/*
 * Has openssl write a fresh key and certificate into the scratch directory, then starts a
 * FakeServer from those two files. A step that fails fills error_ and returns, leaving the later
 * ones undone.
 */
#include "testkit/tls_server.hpp"

#include "testkit/process.hpp"

namespace testkit {

TlsServer::TlsServer(int port, std::size_t requestsPerConnection, std::chrono::seconds idleConnection) {
    // A certificate for 127.0.0.1 signed by its own key, trusted by nobody.
    const auto made = runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  dir_ / "key.pem", "-out", dir_ / "cert.pem"});
    // service_ stays null on this path, so port() gives -1 and the counters give 0.
    if (made.status != 0) {
        error_ = "openssl: " + made.err;
        return;
    }
    service_ = std::make_unique<FakeServer>(ServerSetup{.port = port,
                                                        .certificate = dir_ / "cert.pem",
                                                        .key = dir_ / "key.pem",
                                                        .requestsPerConnection = requestsPerConnection,
                                                        .idleConnection = idleConnection});
    // A port of zero or below counts as a failed start. service_ stays set here, so port() passes
    // that value on.
    if (service_->port() <= 0) {
        error_ = port == 0 ? "no port to bind" : "cannot listen on 127.0.0.1:" + std::to_string(port);
        return;
    }
    service_->setDefault(Reply(200, "<html>rendered</html>", "text/html"));
}

}  // namespace testkit
