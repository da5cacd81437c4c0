// Base64 decoding of arbitrary text: what decodes must have the length its text implies and
// survive an encode-decode round trip (unused trailing bits may differ, as decoders allow).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/common/console.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto bytes = cli::b64d(text);
    if (!bytes) return 0;
    std::size_t chars = 0;
    for (char c : text)
        if (c != '\r' && c != '\n') ++chars;
    const std::string again = cli::b64e(*bytes);
    if (again.size() != chars) std::abort();
    auto back = cli::b64d(again);
    if (!back || *back != *bytes) std::abort();
    return 0;
}
