#include "cli/run.hpp"

#include <cstdio>

namespace cli {

// Placeholder until the front end lands.
int Run(int, char**) {
    std::puts("Usage: brisval-cli <command> [options]");
    return 1;
}

}  // namespace cli
