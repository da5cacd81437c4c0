#pragma once
// A real mail server for the tests (testkit/smtp_server.py, Debian's python3-aiosmtpd) as a child
// process on 127.0.0.1, behind a certificate for 127.0.0.1 that nobody trusts but a client
// given certificate(). Every message it takes is parsed with Python's email package; received()
// gives what it found, message by message.
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/scratch_dir.hpp"

namespace testkit {

class SmtpServer {
public:
    // mode: "starttls", "smtps", "plain", "refuse" (every login refused) or "drop" (the
    // connection closed after EHLO). Logins of user with password alone succeed.
    SmtpServer(int port, std::string mode, std::string user = "office", std::string password = "s3cret-Pw");
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Empty when the server listens; else why it could not start.
    const std::string& startError() const { return error_; }
    std::string certificate() const { return dir_ / "cert.pem"; }
    // What the email package read of each message, in the order received.
    std::vector<nlohmann::json> received() const;

private:
    ScratchDir dir_;
    std::string error_;
    pid_t pid_ = -1;
};

}  // namespace testkit
