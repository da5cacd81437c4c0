/*
 * Converts bytes to padded base64 text and back; both directions share one alphabet, which the
 * decoder inverts into a lookup table at compile time, and malformed text fails with the offset of
 * the input byte where decoding stopped.
 */
#include "util/base64.hpp"

#include <array>

namespace util {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeReverse() {
    std::array<signed char, 256> t{};
    // Zero is the value of 'A', so bytes outside the alphabet need -1 to be told apart.
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto kReverse = makeReverse();

std::unexpected<Error> corrupt(std::size_t offset) {
    return failure("illegal base64 data at input byte " + std::to_string(offset));
}

}  // namespace

std::string base64Encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    // One or two leftover bytes are padded with zero bits to a full quad: "M" (0x4D) gives the
    // values 19 and 16, hence "TQ==".
    if (const std::size_t rest = in.size() - i; rest > 0) {
        const unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0u);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
    }
    return out;
}

Result<std::string> base64Decode(std::string_view in) {
    std::string out;
    out.reserve(in.size() / 4 * 3);
    unsigned quad[4];
    int n = 0;        // characters of the current quad
    int padding = 0;  // "=" seen in the current quad
    bool ended = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Line breaks are skipped anywhere, even after the padding, but still count in reported
        // offsets.
        if (c == '\r' || c == '\n') continue;
        if (ended) return corrupt(i);
        if (c == '=') {
            // Two characters are needed to make up one byte, so padding can only be third or
            // fourth.
            if (n < 2) return corrupt(i);
            ++padding;
            quad[n++] = 0;
        } else {
            const int v = kReverse[static_cast<unsigned char>(c)];
            if (v < 0 || padding > 0) return corrupt(i);
            quad[n++] = static_cast<unsigned>(v);
        }
        if (n == 4) {
            const unsigned v = quad[0] << 18 | quad[1] << 12 | quad[2] << 6 | quad[3];
            out.push_back(static_cast<char>(v >> 16));
            if (padding < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
            if (padding < 1) out.push_back(static_cast<char>(v & 0xFF));
            // A padded quad must be the last, which is why padding is never reset.
            ended = padding > 0;
            n = 0;
        }
    }
    // Input that stops inside a quad fails, so unpadded text such as "TQ" is rejected; empty input
    // decodes to an empty string.
    if (n != 0) return corrupt(in.size());
    return out;
}

}  // namespace util
