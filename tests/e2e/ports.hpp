#pragma once
// The local ports of the end-to-end tests, set by the build (BRISVAL_E2E_SANDBOX_PORT,
// BRISVAL_E2E_FAKE_PORT, BRISVAL_E2E_TLS_PORT) and compiled into the executables' origins as
// well: brisval-cli-sandbox calls the sandbox on kSandboxPort, brisval-cli-fake calls kFakePort,
// brisval-cli-tls calls https://127.0.0.1 on kTlsPort.
#include <string>

namespace e2e {

inline constexpr int kSandboxPort = BRISVAL_E2E_SANDBOX_PORT;
inline constexpr int kFakePort = BRISVAL_E2E_FAKE_PORT;
inline constexpr int kTlsPort = BRISVAL_E2E_TLS_PORT;

// "127.0.0.1:<port>", as the program names the service in its messages.
inline std::string sandboxHost() { return "127.0.0.1:" + std::to_string(kSandboxPort); }
inline std::string fakeHost() { return "127.0.0.1:" + std::to_string(kFakePort); }

}  // namespace e2e
