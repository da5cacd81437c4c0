#pragma once
// What kind of document an answer is, by its Content-Type and its first bytes: what tells a
// rendering from a page or a record that came in its place.
#include <string_view>

namespace client {

enum class DocumentKind { json, html, pdf, other };

// The kind that a media type names, parameters and case aside; other for none or another.
DocumentKind kindOfType(std::string_view contentType);
// The kind that the first bytes show, after blanks and a UTF-8 byte-order mark: "{" or "[" JSON,
// "%PDF-" a PDF, "<!DOCTYPE html", "<html", "<head" or "<body" an HTML page.
DocumentKind kindOfBytes(std::string_view bytes);

// How a message names the kind: "JSON", "an HTML page", "a PDF", "a document".
std::string_view describedKind(DocumentKind kind);

}  // namespace client
