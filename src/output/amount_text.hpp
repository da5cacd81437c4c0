#pragma once
// An amount of a metadata file as text: plain decimal notation with the fewest digits that
// read back as the same double (never an exponent), the first full stop replaced by the
// file's decimal separator; "NaN", "+Inf" and "-Inf" for what is not a number.
#include <array>
#include <string_view>

#include "util/json_text.hpp"

namespace output {

// Room for an amount's text: its plain digits with a decimal separator of up to four bytes.
using AmountText = std::array<char, util::kPlainDoubleRoom + 4>;

// The amount's text, written into buf (no string of its own: a row has three amounts).
std::string_view amountText(AmountText& buf, char32_t decimalSeparator, double amount);

}  // namespace output
