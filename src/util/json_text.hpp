#pragma once
// The textual rules shared by every JSON the program writes: string escapes and number forms.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// Appends s as a quoted JSON string. Besides the required escapes, "<", ">", "&", U+2028 and
// U+2029 are escaped and every byte that is not valid UTF-8 becomes \ufffd.
void appendJsonString(std::string& out, std::string_view s);
// Whether s is written between the quotes as it is, with no escape.
bool isPlainJsonText(std::string_view s);
// Copies s to p, which has room for it, when s is written between the quotes as it is (plain
// ASCII and well-formed characters beyond it), and returns the end; returns null, having
// written some of it, for an s that needs an escape. One pass does both.
char* copyPlainJsonText(char* p, std::string_view s);

// Shortest text that reads back as the same double: plain notation when |v| is 0 or in
// [1e-6, 1e21), exponent notation otherwise (1e+21, 1e-7). Fails for NaN and infinities.
Result<std::string> formatJsonDouble(double v);
// The same text for a finite v, written at p, which has room for kJsonDoubleRoom bytes;
// returns its end. A writer of many numbers appends them without a string each.
inline constexpr std::size_t kJsonDoubleRoom = 32;
char* writeJsonDouble(char* p, double v);

// Shortest round-trip text in plain notation, never an exponent (1e21 -> 22 digits).
std::string formatPlainDouble(double v);
// The same text for a finite v, written at p, which has room for kPlainDoubleRoom bytes (up
// to 309 integer digits, or "0.", 323 zeros and 17 digits); returns its end.
inline constexpr std::size_t kPlainDoubleRoom = 352;
char* writePlainDouble(char* p, double v);

}  // namespace util
