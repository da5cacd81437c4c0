#include "testkit/smtp_server.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testkit/process.hpp"
#include "testkit/socket_io.hpp"
#include "util/file.hpp"

namespace testkit {

namespace {

bool accepts(int port) {
    socket_io::Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = socket_io::loopback(port);
    return s.get() >= 0 && ::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

}  // namespace

SmtpServer::SmtpServer(int port, std::string mode, std::string user, std::string password) {
    const auto made = runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  dir_ / "key.pem", "-out", dir_ / "cert.pem"});
    if (made.status != 0) {
        error_ = "openssl: " + made.err;
        return;
    }
    std::filesystem::create_directories(dir_ / "spool");
    std::vector<std::string> args{"/usr/bin/python3", std::string(BRISVAL_SOURCE_DIR) + "/tests/testkit/smtp_server.py",
                                  std::to_string(port), dir_ / "spool", dir_ / "cert.pem", dir_ / "key.pem", user,
                                  password, mode};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        error_ = "cannot fork";
        return;
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Until it listens (a port a test run before may still hold is waited for as well).
    for (int i = 0; i < 200; ++i) {
        if (accepts(port)) return;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "the mail server ended at its start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error_ = "the mail server does not listen on " + std::to_string(port);
}

SmtpServer::~SmtpServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
}

std::vector<nlohmann::json> SmtpServer::received() const {
    std::vector<nlohmann::json> all;
    for (int n = 1;; ++n) {
        auto text = util::readFile(dir_ / ("spool/" + std::to_string(n) + ".json"));
        if (!text) return all;
        all.push_back(nlohmann::json::parse(*text, nullptr, false));
    }
}

}  // namespace testkit
