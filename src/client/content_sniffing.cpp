/*
 * Picks a media type by testing prefixes in order and returning at the first match; a body that
 * matches none is scanned for control bytes.
 */
#include "client/content_sniffing.hpp"

#include <algorithm>

#include "util/ascii.hpp"

namespace client {

std::string sniffContentType(std::string_view b) {
    if (b.starts_with("%PDF-")) return "application/pdf";
    if (b.starts_with("PK\x03\x04")) return "application/zip";
    if (b.starts_with("\x1f\x8b\x08")) return "application/x-gzip";
    std::size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
    if (b.substr(i).starts_with("<?xml")) return "text/xml; charset=utf-8";
    if (b.size() >= i + 5 && util::equalNoCase(b.substr(i, 5), "<html")) return "text/html; charset=utf-8";
    // Tab, LF, FF, CR and ESC (0x1B) lie between these ranges and count as text, as do bytes from
    // 0x80 up; an empty body ends as plain text.
    const bool binary = std::any_of(b.begin(), b.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1A) || (u >= 0x1C && u <= 0x1F);
    });
    return binary ? "application/octet-stream" : "text/plain; charset=utf-8";
}

}  // namespace client
