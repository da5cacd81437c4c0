#include "cli/output/paths.hpp"

#include <utf8proc.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "util/platform.hpp"
#include "util/utf8.hpp"

namespace cli::output {

namespace {

bool isSeparator(char c) { return c == '/' || c == util::platform::pathSeparator(); }

bool isAbsolute(std::string_view path) { return !path.empty() && isSeparator(path.front()); }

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

void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string cleanPath(std::string_view path) {
    const char sep = util::platform::pathSeparator();
    const bool rooted = isAbsolute(path);
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i])) ++i;
        std::size_t j = i;
        while (j < path.size() && !isSeparator(path[j])) ++j;
        const std::string_view part = path.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? std::string(1, sep) : std::string();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out.push_back(sep);
        out.append(parts[k]);
    }
    return out.empty() ? "." : out;
}

util::Result<std::string> absolutePath(std::string_view path) {
    if (isAbsolute(path)) return cleanPath(path);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return util::failure("getwd: " + ec.message());
    return joinPath(cwd.string(), path);
}

std::string joinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return b.empty() ? std::string() : cleanPath(b);
    if (b.empty()) return cleanPath(a);
    std::string joined;
    joined.reserve(a.size() + 1 + b.size());
    joined.append(a);
    joined.push_back(util::platform::pathSeparator());
    joined.append(b);
    return cleanPath(joined);
}

std::string dirName(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    return cleanPath(path.substr(0, end));
}

std::string baseName(std::string_view path) {
    while (path.size() > 1 && isSeparator(path.back())) path.remove_suffix(1);
    if (path.empty()) return ".";
    std::size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1])) --start;
    const std::string_view last = path.substr(start);
    return last.empty() ? std::string(1, util::platform::pathSeparator()) : std::string(last);
}

std::string_view extension(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) break;
        if (path[i - 1] == '.') return path.substr(i - 1);
    }
    return {};
}

std::string quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const util::DecodedRune d = util::decodeRune(s, i);
        if (!d.valid) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(s[i]), 2);
            i += d.size;
            continue;
        }
        const char32_t r = d.rune;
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
                    appendHex(out, static_cast<std::uint32_t>(r), 2);
                } else if (r < 0x10000) {
                    out += "\\u";
                    appendHex(out, static_cast<std::uint32_t>(r), 4);
                } else {
                    out += "\\U";
                    appendHex(out, static_cast<std::uint32_t>(r), 8);
                }
        }
        i += d.size;
    }
    out.push_back('"');
    return out;
}

}  // namespace cli::output
