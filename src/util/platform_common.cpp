// The parts of the platform layer that are portable C++ over the per-platform pieces.
#include <chrono>
#include <utility>

#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/uuid.hpp"

namespace util::platform {

Timestamp now() {
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    Timestamp t;
    t.unixSeconds = ns / 1'000'000'000;
    t.nanos = static_cast<std::int32_t>(ns % 1'000'000'000);
    t.offsetSeconds = localOffsetAt(t.unixSeconds);
    return t;
}

std::string besideName(const std::string& path) {
    // The first eight digits of a random UUID are random hex. (Built by appending: GCC 12 at -O3
    // takes "." + text for an overlapping copy, a false -Wrestrict.)
    std::string stem = ".";
    stem += baseName(path);
    std::string suffix = ".";
    suffix += newUuidV4().substr(0, 8);
    suffix += ".tmp";
    return joinPath(dirName(path), fitFileName(stem, suffix));
}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

HeldLock::~HeldLock() { release(); }

}  // namespace util::platform
