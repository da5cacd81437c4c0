// POSIX side of the check for input waiting on a socket.
#include <poll.h>

#include <cstdint>

#include "util/platform.hpp"

namespace util::platform {

bool socketHasInput(std::uintptr_t socket) {
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace util::platform
