/*
 * Writes random UUID bytes as hexadecimal text, and checks a text for that shape alone, so a UUID
 * of any version passes.
 */
#include "util/uuid.hpp"

#include "util/platform.hpp"

namespace util {

std::string newUuidV4() {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto bytes = platform::newRandomUuid();
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two digits per byte put the dashes at text positions 8, 13, 18 and 23, the ones
        // isCanonicalUuid tests.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0xF]);
    }
    return text;
}

bool isCanonicalUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace util
