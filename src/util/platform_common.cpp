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

namespace {

constexpr std::size_t kBesideDigits = 8;

// The name of a file beside path whose random part is digits.
std::string besideNameWith(const std::string& path, std::string_view digits) {
    // (Built by appending: GCC 12 at -O3 takes "." + text for an overlapping copy, a false -Wrestrict.)
    std::string stem = ".";
    stem += baseName(path);
    std::string suffix = ".";
    suffix += digits;
    suffix += ".tmp";
    return fitFileName(stem, suffix);
}

}  // namespace

std::string besideName(const std::string& path) {
    // The first eight digits of a random UUID are random hex.
    return joinPath(dirName(path), besideNameWith(path, newUuidV4().substr(0, kBesideDigits)));
}

bool isBesideName(const std::string& name, const std::string& path) {
    const std::string pattern = besideNameWith(path, std::string(kBesideDigits, '0'));
    const std::size_t digitsAt = pattern.size() - kBesideDigits - 4;  // before ".tmp"
    if (name.size() != pattern.size()) return false;
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (std::size_t i = digitsAt; i < digitsAt + kBesideDigits; ++i)
        if (!isHex(name[i])) return false;
    std::string named = name;
    named.replace(digitsAt, kBesideDigits, kBesideDigits, '0');
    return samePathKey(named) == samePathKey(pattern);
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
