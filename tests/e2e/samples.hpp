#pragma once
// The sample files shipped with the sandbox (sandbox/samples), which the tests send.
#include <string>

namespace e2e {

inline std::string sample(const std::string& name) {
    return std::string(BRISVAL_SOURCE_DIR) + "/sandbox/samples/" + name;
}

}  // namespace e2e
