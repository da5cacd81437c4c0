#include "util/uuid.hpp"

#include "util/platform.hpp"

namespace util {

std::string newUuidV4() {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto bytes = platform::newRandomUuid();
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0xF]);
    }
    return text;
}

}  // namespace util
