/*
 * Works out each byte's UTF-8 form once, at construction, so that decoding is a lookup and a copy
 * per byte, with no state kept between calls.
 */
#include "output/single_byte_decoder.hpp"

#include <cstddef>
#include <string>

#include "util/utf8.hpp"

namespace output {

SingleByteDecoder::SingleByteDecoder(const std::array<char32_t, 256>& table) {
    for (std::size_t b = 0; b < table.size(); ++b) {
        // The size stays 0, which makes decode stop with -2 at this byte.
        if (table[b] == 0xFFFF) continue;
        std::string bytes;
        util::appendRune(bytes, table[b]);
        for (std::size_t k = 0; k < bytes.size(); ++k) utf8_[b][k] = static_cast<unsigned char>(bytes[k]);
        size_[b] = static_cast<unsigned char>(bytes.size());
    }
}

int SingleByteDecoder::decode(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) const {
    const int outMax = *outlen;
    // A null in counts as empty input: both counts come back 0.
    const int inMax = in ? *inlen : 0;
    int written = 0;
    int read = 0;
    int result = 0;
    for (; read < inMax; ++read) {
        const unsigned char b = in[read];
        const int n = size_[b];
        if (n == 0) {
            result = -2;
            break;
        }
        // Characters are written whole or not at all: with room for 4 bytes, two 3-byte characters
        // end with written 3 and read 1, the second left unread.
        if (written + n > outMax) break;
        for (int k = 0; k < n; ++k) out[written + k] = utf8_[b][static_cast<std::size_t>(k)];
        written += n;
    }
    *outlen = written;
    *inlen = read;
    return result < 0 ? result : written;
}

}  // namespace output
