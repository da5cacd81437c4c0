/*
 * Tells whether a text is a NIP by its form and check digit.
 */
#include "invoice/nip.hpp"

#include <array>

namespace invoice {

bool validNip(std::string_view text) {
    static constexpr std::array<int, 9> kWeights{6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (text.size() != 10) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    int sum = 0;
    for (std::size_t i = 0; i < kWeights.size(); ++i) sum += kWeights[i] * (text[i] - '0');
    // For 1234563218 the sum is 118, and 118 % 11 is 8, the last digit.
    const int check = sum % 11;
    return check != 10 && check == text[9] - '0';
}

}  // namespace invoice
