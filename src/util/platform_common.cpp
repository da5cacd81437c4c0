// The parts of the platform layer that are portable C++ over the per-platform pieces.
#include <chrono>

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
    static constexpr char kHex[] = "0123456789abcdef";
    const auto random = newRandomUuid();
    std::string tail = ".";
    for (std::size_t i = 0; i < 4; ++i) {
        tail.push_back(kHex[random[i] >> 4]);
        tail.push_back(kHex[random[i] & 0xF]);
    }
    tail += ".tmp";
    return joinPath(dirName(path), fitFileName("." + baseName(path), tail));
}

}  // namespace util::platform
