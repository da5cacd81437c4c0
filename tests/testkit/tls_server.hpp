#pragma once
// An HTTPS server on 127.0.0.1 behind a certificate that nobody trusts (self-signed, made
// with openssl for the test). It answers every POST with a small HTML page and counts them.
#include <atomic>
#include <memory>
#include <string>

#include "testkit/scratch_dir.hpp"

namespace httplib {
class SSLServer;
}

namespace testkit {

class ServerLoop;

class TlsServer {
public:
    // On port, or on any free one when port is 0.
    explicit TlsServer(int port = 0);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Empty when the server runs; else why it could not start.
    const std::string& startError() const { return error_; }
    int port() const { return port_; }
    int requests() const { return requests_; }
    // The server's certificate (PEM): a client that trusts it reaches the server.
    std::string certificate() const { return dir_ / "cert.pem"; }

private:
    ScratchDir dir_;  // the key and the certificate
    std::string error_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::unique_ptr<ServerLoop> loop_;
    int port_ = 0;
    std::atomic<int> requests_{0};
};

}  // namespace testkit
