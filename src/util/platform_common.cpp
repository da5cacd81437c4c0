// The parts of the platform layer that are portable C++ over the per-platform pieces.
#include <chrono>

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

}  // namespace util::platform
