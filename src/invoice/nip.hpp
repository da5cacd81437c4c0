#pragma once
// The Polish tax number (NIP): ten digits, the last a check digit over the first nine.
#include <string_view>

namespace invoice {

// Exactly ten ASCII digits whose weighted sum of the first nine (weights 6 5 7 2 3 4 5 6 7)
// modulo 11 is the tenth; a sum giving 10 makes no valid number.
bool validNip(std::string_view text);

}  // namespace invoice
