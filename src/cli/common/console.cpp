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

thread_local FailureListener* listening = nullptr;

// The error line, the cause line when there is a cause to show, and the listener told.
int errorLines(std::string_view message, const util::Error* cause) {
    const std::string text = oneLine(message);
    write(stderr, "ERR: " + text + "\n");
    std::optional<std::string> shownCause;
    if (cause) {
        shownCause = oneLine(cause->message());
        write(stderr, "  cause: " + *shownCause + "\n");
    }
    if (listening) listening->tell(text, shownCause);
    return 2;
}

}  // namespace

FailureListener::FailureListener(Listener listener) : listener_(std::move(listener)), outer_(listening) {
    listening = this;
}

FailureListener::~FailureListener() { listening = outer_; }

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

// A cause the line does not show (why a connection failed, say) follows on a line of its own,
// so that a script reading the first line sees the same line as ever.
int fail(const util::Error& err) { return errorLines(err.message(), err.unshownCause()); }

int fail(std::string_view message) { return errorLines(message, nullptr); }

std::string b64e(std::string_view bytes) { return util::base64Encode(bytes); }

util::Result<std::string> b64d(std::string_view text) { return util::base64Decode(text); }

}  // namespace cli
