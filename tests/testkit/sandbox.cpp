/*
 * Forks and execs the sandbox program, learns its port from a line on its standard output, and
 * from then on talks to it over HTTP on the loopback address. start() hands out a Sandbox only
 * once the port is known; that object then owns the process id, and a move leaves -1 behind so
 * that one object alone ends the child. The control methods go through call(), which turns
 * transport errors, statuses other than 200 and bodies that are not JSON into failures.
 */
#include "testkit/sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/regex.hpp"
#include <chrono>
#include <httplib.h>
#include <thread>
#include <utility>

namespace testkit {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

std::string programPath() { return std::string(BRISVAL_SOURCE_DIR) + "/sandbox/brisval-sandbox"; }

// Reads the child's standard output until the "listening" line names the port, the stream
// ends or the time runs out. What was read comes back in `seen` for the error text.
int awaitPort(int fd, std::string& seen) {
    static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms, so that the deadline is checked again even while the child
        // writes nothing.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return 0;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // End of stream means that the child has closed its output, for example because execv
        // failed and it exited with 127; giving up here saves waiting out the whole limit.
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        // A read may bring only part of the line, so the search runs over everything gathered so
        // far.
        seen.append(buf, static_cast<std::size_t>(n));
        std::smatch m;
        if (std::regex_search(seen, m, listening)) return std::stoi(m[1].str());
    }
    return 0;
}

// Keeps the error and drops the JSON, for calls where only success matters.
util::Status asStatus(const util::Result<nlohmann::json>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// Asks with SIGTERM, then polls 100 times at 50 ms, about 5 seconds, before SIGKILL. Each way out
// has waited for the child, so no zombie is left; a waitpid error other than EINTR means there is
// nothing to wait for.
void endChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

util::Result<Sandbox> Sandbox::start(int port, std::vector<std::string> extraArgs) {
    std::vector<std::string> args{programPath(), "--port", std::to_string(port)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers lead into the strings of args, which must not change or go away before the
    // exec. The array is built before the fork because the child must not allocate memory.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends close on exec; the copy that dup2 makes on descriptor 1 does not inherit the flag,
    // so it is the one the sandbox keeps.
    if (::pipe2(out, O_CLOEXEC) != 0) return util::failure("sandbox: cannot make a pipe");
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return util::failure("sandbox: cannot fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. Standard error stays the
        // test's, so the sandbox's request log shows up in the test output.
        ::dup2(out[1], 1);
        // A test that crashes or is killed must not leave the sandbox holding its port.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's writing end has to be closed by now: while it stayed open, the child's death
    // would not show as end of stream.
    std::string seen;
    const int bound = awaitPort(out[0], seen);
    // The "listening" line is the sandbox's last output on this stream.
    ::close(out[0]);
    // Zero covers a timeout, a read error and an early end alike. The child may still be running,
    // and no Sandbox owns it yet, so it is ended here.
    if (bound == 0) {
        endChild(pid);
        return util::failure("sandbox did not start on port " + std::to_string(port) +
                             (seen.empty() ? std::string() : ": " + seen));
    }
    return Sandbox(pid, bound);
}

Sandbox::Sandbox(Sandbox&& other) noexcept : pid_(std::exchange(other.pid_, -1)), port_(other.port_) {}

Sandbox& Sandbox::operator=(Sandbox&& other) noexcept {
    // Self-assignment must not stop the child. Otherwise the child held so far is ended first, as
    // its id is about to be overwritten.
    if (this != &other) {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        port_ = other.port_;
    }
    return *this;
}

Sandbox::~Sandbox() { stop(); }

void Sandbox::stop() noexcept {
    // The test for a positive id matters beyond moved-from objects: kill() with -1 or 0 would
    // signal whole groups of processes, the test's own included.
    if (pid_ > 0) endChild(pid_);
    pid_ = -1;
}

std::string Sandbox::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

util::Result<nlohmann::json> Sandbox::call(const char* method, const std::string& path, const std::string& body) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    const std::string target = "/_sandbox" + path;
    const std::string m(method);
    // Any method other than GET and DELETE is sent as a POST, with an empty body when the caller
    // gives none, as reset() does.
    httplib::Result res = m == "GET"      ? client.Get(target)
                          : m == "DELETE" ? client.Delete(target)
                                          : client.Post(target, body, "application/json");
    if (!res) return util::failure("sandbox " + m + " " + target + ": " + httplib::to_string(res.error()));
    if (res->status != 200) {
        return util::failure("sandbox " + m + " " + target + ": status " + std::to_string(res->status) + ": " +
                             res->body);
    }
    // With exceptions turned off, bad JSON comes back as a discarded value and can be reported as
    // a failure.
    nlohmann::json parsed = nlohmann::json::parse(res->body, nullptr, false);
    if (parsed.is_discarded()) return util::failure("sandbox " + target + ": answer is not JSON");
    return parsed;
}

util::Result<nlohmann::json> Sandbox::received() const { return call("GET", "/requests"); }

util::Status Sandbox::clearReceived() const { return asStatus(call("DELETE", "/requests")); }

util::Status Sandbox::reset() const { return asStatus(call("POST", "/reset")); }

util::Status Sandbox::addFault(const nlohmann::json& fault) const {
    return asStatus(call("POST", "/faults", fault.dump()));
}

util::Result<nlohmann::json> Sandbox::invoices() const { return call("GET", "/invoices"); }

util::Status Sandbox::configure(const nlohmann::json& settings) const {
    return asStatus(call("POST", "/config", settings.dump()));
}

}  // namespace testkit
