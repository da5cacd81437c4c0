#include "output/xml_encodings.hpp"

#include <libxml/encoding.h>

#include <cstddef>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include "output/single_byte_decoder.hpp"
#include "util/platform.hpp"

namespace output {

namespace {

struct Encoding {
    const char* name;
    unsigned codePage;
};
// Each name gets a handler of its own: libxml2 finds handlers by name.
constexpr Encoding kEncodings[] = {
    {"windows-1250", 1250}, {"cp1250", 1250},       {"windows-1251", 1251}, {"cp1251", 1251}, {"windows-1252", 1252},
    {"cp1252", 1252},       {"windows-1257", 1257}, {"cp1257", 1257},       {"IBM852", 852},  {"cp852", 852},
};
constexpr std::size_t kCount = std::size(kEncodings);

// libxml2's input functions carry no context, so each encoding has a function of its own
// that reads its decoder from here.
std::array<std::optional<SingleByteDecoder>, kCount> decoders;

template <std::size_t I>
int decodeInput(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    return decoders[I]->decode(out, outlen, in, inlen);
}

template <std::size_t... I>
constexpr std::array<xmlCharEncodingInputFunc, kCount> inputFunctions(std::index_sequence<I...>) {
    return {&decodeInput<I>...};
}

void registerAll() {
    constexpr auto functions = inputFunctions(std::make_index_sequence<kCount>());
    for (std::size_t i = 0; i < kCount; ++i) {
        const auto table = util::platform::singleByteCodePage(kEncodings[i].codePage);
        if (!table) continue;
        decoders[i].emplace(*table);
        // Creating a handler registers it; reading is all the program does, so no output side.
        xmlNewCharEncodingHandler(kEncodings[i].name, functions[i], nullptr);
    }
}

}  // namespace

void registerXmlEncodings() {
    static std::once_flag once;
    std::call_once(once, registerAll);
}

}  // namespace output
