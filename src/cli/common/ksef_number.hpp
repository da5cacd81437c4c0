#pragma once
#include <string_view>

namespace cli {

// A well-formed KSeF number: ten digits, "-", eight digits, "-", twelve upper-case hex
// digits, "-", two upper-case hex digits. Only ASCII digits count. Such a number is always a
// plain file name: no separators, no dots, not empty.
bool isKsefNumber(std::string_view text);

}  // namespace cli
