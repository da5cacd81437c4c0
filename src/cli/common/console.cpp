#include "cli/common/console.hpp"

#include <cstdio>
#include <string>

#include "util/base64.hpp"

namespace cli {

namespace {

// Errors of the write itself are ignored: there is nowhere left to report them.
void write(std::FILE* stream, std::string_view text) {
    if (!text.empty()) static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream));
}

// The error line stays one line whatever the text holds: a service's description may carry
// line breaks or terminal escapes. Control characters are shown as escapes.
std::string oneLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

}  // namespace

void msg(std::string_view line) {
    std::string text(line);
    text += '\n';
    write(stdout, text);
}

void progress(std::string_view text) { write(stdout, text); }

void errorLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    write(stderr, text);
}

int fail(const util::Error& err) {
    const int status = fail(std::string_view(err.message()));
    // A cause the line does not show (why a connection failed, say) follows on a line of its own,
    // so that a script reading the first line sees the same line as ever.
    if (const util::Error* cause = err.unshownCause()) write(stderr, "  cause: " + oneLine(cause->message()) + "\n");
    return status;
}

int fail(std::string_view message) {
    std::string text = "ERR: ";
    text += oneLine(message);
    text += '\n';
    write(stderr, text);
    return 2;
}

std::string b64e(std::string_view bytes) { return util::base64Encode(bytes); }

util::Result<std::string> b64d(std::string_view text) { return util::base64Decode(text); }

}  // namespace cli
