// The reader of _metadata.json on arbitrary text; what reads must write and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "output/metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto metadata = output::metadataFromJson(text);
    if (!metadata) return 0;
    auto written = output::metadataToJson(*metadata);
    if (!written) return 0;  // a non-finite amount cannot be written
    auto again = output::metadataFromJson(*written);
    if (!again) std::abort();
    auto rewritten = output::metadataToJson(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
