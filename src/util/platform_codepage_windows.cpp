// Windows side of single-byte code pages: the system converts them itself.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <optional>


#include "util/platform.hpp"

namespace util::platform {

std::optional<std::array<char32_t, 256>> singleByteCodePage(unsigned codePage) {
    CPINFO info{};
    if (!::GetCPInfo(codePage, &info) || info.MaxCharSize != 1) return std::nullopt;
    std::array<char32_t, 256> table{};
    for (unsigned b = 0; b < table.size(); ++b) {
        const char byte = static_cast<char>(b);
        wchar_t wide = 0;
        const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1);
        // The system fills a code page's holes (0x81 in windows-1250 ...) with the C1 control of
        // the same number; iconv refuses those bytes, and so does the program everywhere.
        const bool hole = b >= 0x80 && b < 0xA0 && wide == static_cast<wchar_t>(b);
        table[b] = n == 1 && !hole ? static_cast<char32_t>(wide) : char32_t{0xFFFF};
    }
    return table;
}

}  // namespace util::platform
