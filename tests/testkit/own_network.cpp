#include "testkit/own_network.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testkit {

namespace {

std::string because(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// A new namespace has its loopback interface down: connections to 127.0.0.1 would fail.
std::string loopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return because("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string problem;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        problem = because("read the flags of lo");
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) problem = because("bring lo up");
    }
    ::close(fd);
    return problem;
}

}  // namespace

std::string enterOwnNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) return because("unshare a network namespace");
    return loopbackUp();
}

}  // namespace testkit
