/*
 * Classifies an answer in two independent ways, by its declared media type and by its leading
 * bytes, and turns the resulting kind into words for messages. Nothing here keeps state or copies
 * the body; the byte check works on a view, so a file's first chunk is enough.
 */
#include "client/document_kind.hpp"

#include "util/ascii.hpp"

namespace client {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

DocumentKind kindOfType(std::string_view contentType) {
    // Parameters are cut before trimming, so "Application/PDF ; v=1" becomes "application/pdf";
    // without a ";" find gives npos and substr keeps the whole text.
    const std::string media = util::lowerAscii(std::string(trimmed(contentType.substr(0, contentType.find(';')))));
    if (media == "application/json" || media.ends_with("+json")) return DocumentKind::json;
    if (media == "text/html" || media == "application/xhtml+xml") return DocumentKind::html;
    if (media == "application/pdf") return DocumentKind::pdf;
    return DocumentKind::other;
}

DocumentKind kindOfBytes(std::string_view bytes) {
    // The mark is dropped before the blanks; one that follows blanks stays and leads to other.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    while (!bytes.empty() && blank(bytes.front())) bytes.remove_prefix(1);
    if (bytes.starts_with("%PDF-")) return DocumentKind::pdf;
    // One opening character decides; the JSON is not parsed, so malformed text counts too.
    if (bytes.starts_with("{") || bytes.starts_with("[")) return DocumentKind::json;
    const auto startsNoCase = [&](std::string_view prefix) {
        return bytes.size() >= prefix.size() && util::equalNoCase(bytes.substr(0, prefix.size()), prefix);
    };
    // The prefixes omit ">" so that tags with attributes, such as <html lang="pl">, match.
    if (startsNoCase("<!doctype html") || startsNoCase("<html") || startsNoCase("<head") || startsNoCase("<body"))
        return DocumentKind::html;
    return DocumentKind::other;
}

std::string_view describedKind(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::json: return "JSON";
        case DocumentKind::html: return "an HTML page";
        case DocumentKind::pdf: return "a PDF";
        case DocumentKind::other: break;
    }
    return "a document";
}

}  // namespace client
