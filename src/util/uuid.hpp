#pragma once
#include <string>

namespace util {

// A random version-4 UUID in its 36-character lower-case form.
std::string newUuidV4();

}  // namespace util
