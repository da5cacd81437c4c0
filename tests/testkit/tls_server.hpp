#pragma once
// An HTTPS server on 127.0.0.1 behind a certificate that nobody trusts (self-signed, made
// with openssl for the test): a FakeServer over TLS. Unless the test scripts the service(),
// it answers every request with a small HTML page. It keeps a connection open for many
// requests and through pauses longer than the program's between two polls, and counts the
// connections it accepted and the TLS handshakes completed on them.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "testkit/fake_server.hpp"
#include "testkit/scratch_dir.hpp"

namespace testkit {

class TlsServer {
public:
    // On port, or on any free one when port is 0. requestsPerConnection 1 refuses keep-alive.
    explicit TlsServer(int port = 0, std::size_t requestsPerConnection = 1000,
                       std::chrono::seconds idleConnection = std::chrono::seconds(60));
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Empty when the server runs; else why it could not start.
    const std::string& startError() const { return error_; }
    int port() const { return service_ ? service_->port() : -1; }
    int requests() const { return service_ ? static_cast<int>(service_->requests().size()) : 0; }
    int connections() const { return service_ ? service_->connections() : 0; }
    int handshakes() const { return service_ ? service_->handshakes() : 0; }
    // The server's certificate (PEM): a client that trusts it reaches the server.
    std::string certificate() const { return dir_ / "cert.pem"; }
    // Its answers and what it received; there only when the server runs.
    FakeServer& service() { return *service_; }

private:
    ScratchDir dir_;  // the key and the certificate
    std::string error_;
    std::unique_ptr<FakeServer> service_;
};

}  // namespace testkit
