#include "output/single_byte_decoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using output::SingleByteDecoder;

// A small code page: ASCII below 0x80, three Polish letters, one character beyond the
// basic plane's two-byte forms, and everything else undefined.
std::array<char32_t, 256> sampleTable() {
    std::array<char32_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = b < 0x80 ? b : 0xFFFF;
    t[0xA3] = U'Ł';
    t[0xB9] = U'ą';
    t[0x9F] = U'ź';
    t[0x80] = U'€';
    return t;
}

struct Decoded {
    int result;
    int read;
    std::string out;
};

Decoded decode(const SingleByteDecoder& d, const std::string& in, int room) {
    std::string out(static_cast<std::size_t>(room), '\0');
    int outlen = room;
    int inlen = static_cast<int>(in.size());
    const int r = d.decode(reinterpret_cast<unsigned char*>(out.data()), &outlen,
                           reinterpret_cast<const unsigned char*>(in.data()), &inlen);
    out.resize(static_cast<std::size_t>(outlen));
    return {r, inlen, out};
}

TEST(SingleByteDecoder, DecodesWithinTheRoomGiven) {
    const SingleByteDecoder d(sampleTable());
    struct Case {
        std::string in;
        int room;
        Decoded want;
    };
    const Case cases[] = {
        {"\xA3\xF0", 0, {0, 0, ""}},
        {"", 10, {0, 0, ""}},
        {"a\xA3\x9F \xB9\x80z", 64, {12, 7, "aŁź ą€z"}},
        // A character is never split: the out buffer ends before the second byte of "Ł".
        {"a\xA3z", 2, {1, 1, "a"}},
        {"a\xA3z", 3, {3, 2, "aŁ"}},
        {"\x80\x80", 5, {3, 1, "€"}},
        // An undefined byte stops the decoding with what came before it.
        {"ab\xF0q", 64, {-2, 2, "ab"}},
        {"\x81", 64, {-2, 0, ""}},
    };
    for (const Case& c : cases) {
        const Decoded got = decode(d, c.in, c.room);
        EXPECT_EQ(got.result, c.want.result) << c.in;
        EXPECT_EQ(got.read, c.want.read) << c.in;
        EXPECT_EQ(got.out, c.want.out) << c.in;
    }
}

}  // namespace
