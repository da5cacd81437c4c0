#pragma once
#include <string_view>

namespace cli {

// The usage text, exactly as printUsage writes it (without its final newline).
extern const std::string_view kUsageText;

// Writes the usage text and a newline to standard output; returns 1.
int printUsage();
// "<invocation name> <kProgramVersion> (library: <kLibraryVersion>)" on standard output.
void printVersion(std::string_view invocationName);

}  // namespace cli
