#include "cli/common/ksef_number.hpp"

#include <algorithm>

#include "util/ascii.hpp"

namespace cli {

namespace {

bool isUpperHex(char c) { return util::isAsciiDigit(c) || (c >= 'A' && c <= 'F'); }

}  // namespace

bool isKsefNumber(std::string_view text) {
    // Checked by hand rather than by a regular expression: compiling one costs more than the
    // rest of the program's start-up.
    constexpr std::size_t kGroups[] = {10, 8, 12, 2};
    std::size_t at = 0;
    for (std::size_t g = 0; g < 4; ++g) {
        if (g > 0 && (at >= text.size() || text[at++] != '-')) return false;
        const std::string_view group = text.substr(std::min(at, text.size()), kGroups[g]);
        if (group.size() != kGroups[g]) return false;
        if (!std::all_of(group.begin(), group.end(), g < 2 ? util::isAsciiDigit : isUpperHex)) return false;
        at += kGroups[g];
    }
    return at == text.size();
}

}  // namespace cli
