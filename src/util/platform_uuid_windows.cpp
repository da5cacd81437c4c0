// Windows side of random UUIDs: the system's cryptography (bcrypt).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

#include <array>


#include "util/platform.hpp"

namespace util::platform {

std::array<unsigned char, 16> newRandomUuid() {
    std::array<unsigned char, 16> out{};
    // The system's preferred generator never fails for a buffer of this size.
    ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    out[6] = static_cast<unsigned char>((out[6] & 0x0F) | 0x40);  // version 4
    out[8] = static_cast<unsigned char>((out[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return out;
}

}  // namespace util::platform
