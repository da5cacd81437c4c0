#pragma once
// A network of the test process's own: a new network namespace whose loopback is up, so that
// every end-to-end test may listen on the same fixed ports as the executables under test call,
// and ctest may run those tests side by side. Children (the sandbox, the programs under test,
// wine and its server's clients) inherit it.
#include <string>

namespace testkit {

// Moves the calling process into a network namespace of its own with loopback up. Call before
// any thread starts: a namespace is a thread's, and only threads made later inherit it.
// Returns an empty text, or why it could not (no privilege, no kernel support).
std::string enterOwnNetwork();

}  // namespace testkit
