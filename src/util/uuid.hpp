#pragma once
#include <string>
#include <string_view>

namespace util {

// A random version-4 UUID in its 36-character lower-case form.
std::string newUuidV4();

// A UUID in the canonical text form: hexadecimal digits (either case) in groups of 8, 4, 4,
// 4 and 12 joined by "-", nothing around it.
bool isCanonicalUuid(std::string_view text);

}  // namespace util
