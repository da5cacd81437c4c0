// POSIX side of random UUIDs: libuuid.
#include <uuid/uuid.h>

#include <array>
#include <cstring>

#include "util/platform.hpp"

namespace util::platform {

std::array<unsigned char, 16> newRandomUuid() {
    uuid_t id;
    uuid_generate_random(id);
    std::array<unsigned char, 16> out;
    std::memcpy(out.data(), id, out.size());
    return out;
}

}  // namespace util::platform
