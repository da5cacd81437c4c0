#pragma once
// The one assertion of the programs that run under wine: a failed check is printed and
// counted, and the program's status says whether any failed.
#include <cstdio>
#include <string>

namespace wincheck {

inline int failures = 0;

inline void check(bool ok, const char* what, const std::string& detail = {}) {
    if (ok) return;
    std::printf("FAILED: %s %s\n", what, detail.c_str());
    ++failures;
}

}  // namespace wincheck
