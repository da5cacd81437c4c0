#pragma once
#include <string>

namespace client {

// Scheme and host (optionally with a port) of the Brisval service, fixed when the program
// is built (CMake setting BRISVAL_SERVICE_ORIGIN). Each executable links its own value.
std::string serviceOrigin();

}  // namespace client
