#pragma once
// The local sandbox service (sandbox/brisval-sandbox) as a child process of a test: started
// on a port with given options, waited for until it listens, inspected through its
// /_sandbox endpoints, and stopped when the object goes.
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace testkit {

class Sandbox {
public:
    // Starts the sandbox on 127.0.0.1:port (0: a free port, read back from the sandbox)
    // with extra arguments such as {"--ready-after", "0"}, and returns once it listens.
    static util::Result<Sandbox> start(int port, std::vector<std::string> extraArgs = {});

    Sandbox(Sandbox&& other) noexcept;
    Sandbox& operator=(Sandbox&& other) noexcept;
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"; the service lives below "/api" and "/api-test".
    std::string origin() const;

    // The service requests received since the start or the last reset, oldest first: each
    // with "method", "path" (raw, query included), "headers" (without Authorization),
    // "authorization" ("absent", "valid" or "invalid"), "body" (text, or null when not
    // UTF-8), "bodyBase64" and "status".
    util::Result<nlohmann::json> received() const;
    util::Status clearReceived() const;
    // Back to the seeded state: uploads, jobs, faults and the request log are dropped.
    util::Status reset() const;
    // One fault or a list, e.g. {"match":"/box/upload/invoice/","status":500,
    // "contentType":"text/html","body":"<h1>down</h1>","times":1}; "action" may be
    // "reset", "stall", "truncate" or "delay" ("seconds" for the last two kinds of wait).
    util::Status addFault(const nlohmann::json& fault) const;
    // Every stored invoice as its archive metadata record, by acquisition date.
    util::Result<nlohmann::json> invoices() const;
    // Changes "readyAfter", "rowLimit" or "maxRangeDays" while running.
    util::Status configure(const nlohmann::json& settings) const;

private:
    Sandbox(pid_t pid, int port) : pid_(pid), port_(port) {}
    util::Result<nlohmann::json> call(const char* method, const std::string& path, const std::string& body = {}) const;
    void stop() noexcept;

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testkit
