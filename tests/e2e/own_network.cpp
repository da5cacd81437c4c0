// With BRISVAL_E2E_OWN_NETWORK set by the build (where it could make namespaces), each run of
// this executable, and so each test that ctest starts, gets a network of its own before any
// test or thread starts: the tests' fixed ports never meet another test's. Not under wine:
// there the wine server makes the programs' sockets, in its own network, and the runner
// (tests/e2e/under-wine) puts each server and its tests in one network together.
#include <cstdio>
#include <cstdlib>

#include "testkit/own_network.hpp"
#include "testkit/process.hpp"

namespace {

#if BRISVAL_E2E_OWN_NETWORK
[[maybe_unused]] const bool ownNetwork = [] {
    if (testkit::underLauncher()) return false;
    const std::string problem = testkit::enterOwnNetwork();
    if (!problem.empty()) {
        // Run side by side without a network of its own, a test would meet another's ports.
        std::fprintf(stderr, "e2e: no network of its own (%s); configure the build again to run the tests one at a time\n",
                     problem.c_str());
        std::exit(1);
    }
    return true;
}();
#endif

}  // namespace
