/*
 * Writes the amount into the caller's buffer and swaps its full stop for the separator in place;
 * the returned view points into that buffer, except for the three literal texts.
 */
#include "output/amount_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "util/unicode.hpp"

namespace output {

std::string_view amountText(AmountText& buf, char32_t decimalSeparator, double amount) {
    if (std::isnan(amount)) return "NaN";
    if (std::isinf(amount)) return amount > 0 ? "+Inf" : "-Inf";
    char* const begin = buf.data();
    char* end = util::writePlainDouble(begin, amount);
    char* const dot = std::find(begin, end, '.');
    if (decimalSeparator == '.' || dot == end) return {begin, end};
    if (decimalSeparator < 0x80) {
        *dot = static_cast<char>(decimalSeparator);
        return {begin, end};
    }
    const std::string separator = util::encodeRune(decimalSeparator);
    // The decimals move first, or a separator of several bytes would overwrite them: "1.25" with a
    // two-byte one grows to five.
    std::memmove(dot + separator.size(), dot + 1, static_cast<std::size_t>(end - dot - 1));
    std::memcpy(dot, separator.data(), separator.size());
    return {begin, end + separator.size() - 1};
}

}  // namespace output
