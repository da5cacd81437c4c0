#pragma once
#include <string_view>

namespace cli {

// The usage text, exactly as printUsage writes it (without its final newline).
extern const std::string_view kUsageText;
// The program's own version.
inline constexpr std::string_view kProgramVersion = "1.2.3";

// Writes the usage text and a newline to standard output; returns 1.
int printUsage();
// "<invocation name> 1.2.3 (library: 2.0.2)" on standard output.
void printVersion(std::string_view invocationName);

}  // namespace cli
