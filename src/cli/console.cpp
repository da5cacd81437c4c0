#include "cli/console.hpp"

#include <cstdio>

#include "util/base64.hpp"

namespace cli {

namespace {

// Errors of the write itself are ignored: there is nowhere left to report them.
void write(std::FILE* stream, std::string_view text) {
    if (!text.empty()) static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream));
}

}  // namespace

void msg(std::string_view line) {
    std::string text(line);
    text += '\n';
    write(stdout, text);
}

void progress(std::string_view text) { write(stdout, text); }

int fail(const util::Error& err) { return fail(std::string_view(err.message())); }

int fail(std::string_view message) {
    std::string text = "ERR: ";
    text += message;
    text += '\n';
    write(stderr, text);
    return 2;
}

std::string b64e(std::string_view bytes) { return util::base64Encode(bytes); }

util::Result<std::string> b64d(std::string_view text) { return util::base64Decode(text); }

}  // namespace cli
