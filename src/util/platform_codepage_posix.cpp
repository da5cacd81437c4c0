// POSIX side of single-byte code pages: libxml2 reads them through iconv, so the system
// converts none of its own here.
#include <array>
#include <optional>

#include "util/platform.hpp"

namespace util::platform {

std::optional<std::array<char32_t, 256>> singleByteCodePage(unsigned) { return std::nullopt; }

}  // namespace util::platform
