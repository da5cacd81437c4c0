/*
 * Binds the lexical path functions to the running platform's rules and renders text in quoted,
 * escaped form for messages. The path functions are plain forwards to util, with absolutePath the
 * one that passes no rules itself. The quoting walks the text one decoded rune at a time and picks
 * between copying the source bytes, a short escape and a hexadecimal escape, using the two local
 * helpers.
 */
#include "cli/output/paths.hpp"

#include <utf8proc.h>

#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/utf8.hpp"

namespace cli::output {

namespace {

bool isPrintable(char32_t r) {
    if (r == ' ') return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO: return true;
        default: return false;
    }
}

// Emits exactly the given number of digits, highest first, keeping leading zeros and dropping bits
// above them. For value 0x1F and 2 digits the shifts are 4 and 0, giving "1" then "f".
void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string cleanPath(std::string_view path) { return util::cleanPath(path, util::platform::pathRules()); }

util::Result<std::string> absolutePath(std::string_view path) { return util::absolutePath(path); }

std::string joinPath(std::string_view a, std::string_view b) { return util::joinPath(a, b, util::platform::pathRules()); }

std::string dirName(std::string_view path) { return util::dirName(path, util::platform::pathRules()); }

std::string baseName(std::string_view path) { return util::baseName(path, util::platform::pathRules()); }

// The result is a view, so it must not be used after the text it refers to is gone.
std::string_view extension(std::string_view path) { return util::extension(path, util::platform::pathRules()); }

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    // The index advances inside the body because a rune may take several bytes.
    for (std::size_t i = 0; i < s.size();) {
        const util::DecodedRune d = util::decodeRune(s, i);
        if (!d.valid) {
            // Takes the raw byte from s, since there is no valid rune to print: the byte 0xFF
            // becomes \xff.
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[i]), 2);
            i += d.size;
            continue;
        }
        const char32_t r = d.rune;
        // These cases must come before the printable test: the quote and the backslash are
        // printable and would otherwise be copied bare, making the end of the quoted text
        // ambiguous.
        switch (r) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (isPrintable(r)) {
                    out.append(s.substr(i, d.size));
                } else if (r < ' ' || r == 0x7F) {
                    out += "\\x";
                    // Two digits are enough here, as the values are below 0x20 or equal to 0x7F;
                    // 0x01 gives \x01.
                    appendHex(out, static_cast<std::uint32_t>(r), 2);
                } else if (r < 0x10000) {
                    out += "\\u";
                    appendHex(out, static_cast<std::uint32_t>(r), 4);
                } else {
                    out += "\\U";
                    // Eight digits cover the runes above 0xFFFF; U+E0001 gives \U000e0001.
                    appendHex(out, static_cast<std::uint32_t>(r), 8);
                }
        }
        i += d.size;
    }
    out.push_back('"');
    return out;
}

}  // namespace cli::output
