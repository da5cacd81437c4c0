#pragma once

namespace cli {

// Scans the arguments, runs the selected command and returns the exit status.
int Run(int argc, char** argv);

}  // namespace cli
