#pragma once
// Decoding of a single-byte code page to UTF-8 by table, in the shape of a libxml2 input
// function (and without libxml2, so that it can be checked on its own).
#include <array>

namespace output {

class SingleByteDecoder {
public:
    // table: the character of each byte, U+FFFF for a byte the code page leaves undefined.
    explicit SingleByteDecoder(const std::array<char32_t, 256>& table);
    // Decodes in[0, *inlen) into out[0, *outlen) as far as both reach; then *inlen holds the
    // bytes read and *outlen the bytes written. Returns *outlen, or -2 at an undefined byte
    // (what came before it decoded and counted).
    int decode(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) const;

private:
    std::array<std::array<unsigned char, 4>, 256> utf8_{};
    std::array<unsigned char, 256> size_{};  // 0 for an undefined byte
};

}  // namespace output
