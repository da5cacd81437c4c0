// The parts of the platform layer that are portable C++ over the per-platform pieces.
#include <chrono>

#include <fmt/format.h>

#include "util/paths.hpp"
#include "util/platform.hpp"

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
    const auto random = newRandomUuid();
    const std::string tail = fmt::format(".{:02x}{:02x}{:02x}{:02x}.tmp", random[0], random[1], random[2], random[3]);
    return joinPath(dirName(path), fitFileName("." + baseName(path), tail));
}

}  // namespace util::platform
