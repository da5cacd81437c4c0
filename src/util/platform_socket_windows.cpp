// Windows side of the socket check, apart from the rest of the platform layer: Winsock's
// header must come before any other Windows header.
#include <winsock2.h>

#include "util/platform.hpp"

namespace util::platform {

bool socketHasInput(std::uintptr_t socket) {
    WSAPOLLFD p{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&p, 1, 0) > 0;
}

}  // namespace util::platform
