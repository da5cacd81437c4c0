#include "invoice/document.hpp"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "invoice/rules.hpp"

namespace invoice {

namespace {

struct ParserContextFree {
    void operator()(xmlParserCtxt* c) const noexcept {
        if (c->myDoc) xmlFreeDoc(c->myDoc);
        c->myDoc = nullptr;
        xmlFreeParserCtxt(c);
    }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

constexpr std::array kWanted{kSellerPath, kSellerNipPath, kBuyerNipPath,  kThirdPartyNipPath, kAuthorizedNipPath,
                             kFaPath,     kIssueDatePath, kNumberPath,    kKindPath,          kAttachmentPath};

// No network, no DTD loading, no entity substitution, no messages of the parser's own.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct State {
    std::string_view bytes;
    Document document;
    std::string path;                 // below the root; "\x01" marks a step outside the namespace
    std::vector<std::size_t> starts;  // the length of path before each open element's step
    int depth = 0;
    int textDepth = 0;  // depth of the element whose text is read; 0 when none
    bool firstError = false;
};

State& stateOf(void* ctx) { return *static_cast<State*>(static_cast<xmlParserCtxt*>(ctx)->_private); }

std::string_view text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string_view(); }

// Where the parser stands in the original bytes.
std::size_t consumed(void* ctx, std::string_view bytes) {
    const long n = xmlByteConsumed(static_cast<xmlParserCtxt*>(ctx));
    if (n < 0) return 0;
    return std::min(static_cast<std::size_t>(n), bytes.size());
}

// The "<" of the start tag the parser has just read (no "<" stands inside a tag).
std::size_t tagStart(void* ctx, std::string_view bytes) {
    const std::size_t at = bytes.rfind('<', consumed(ctx, bytes));
    return at == std::string_view::npos ? 0 : at;
}

void onStartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int,
                    int, const xmlChar**) {
    State& s = stateOf(ctx);
    ++s.depth;
    const bool inForm = text(uri) == kFa3Namespace;
    if (s.depth == 1) {
        s.document.rootOffset = tagStart(ctx, s.bytes);
        s.document.rootIsFaktura = inForm && text(localname) == "Faktura";
        std::string& name = s.document.rootName;
        if (uri) name.append("{").append(text(uri)).append("}");
        name.append(text(localname));
        return;
    }
    s.starts.push_back(s.path.size());
    if (!s.path.empty()) s.path += '/';
    s.path += inForm ? text(localname) : std::string_view("\x01");
    s.textDepth = 0;
    for (const std::string_view wanted : kWanted) {
        if (wanted != s.path) continue;
        s.document.elements.push_back({wanted, tagStart(ctx, s.bytes), {}});
        s.textDepth = s.depth;
    }
}

void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    State& s = stateOf(ctx);
    if (s.depth > 1) {
        s.path.resize(s.starts.back());
        s.starts.pop_back();
    }
    if (s.textDepth == s.depth) s.textDepth = 0;
    --s.depth;
}

void onCharacters(void* ctx, const xmlChar* ch, int len) {
    State& s = stateOf(ctx);
    if (s.textDepth == 0 || s.textDepth != s.depth || s.document.elements.empty()) return;
    s.document.elements.back().text.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
}

void onInstruction(void* ctx, const xmlChar* target, const xmlChar*) {
    State& s = stateOf(ctx);
    const std::string name(text(target));
    const std::size_t at = s.bytes.rfind("<?" + name, consumed(ctx, s.bytes));
    s.document.instructions.push_back({name, at == std::string_view::npos ? 0 : at});
}

// The first error stops the reading that matters: later ones follow from it.
void onError(void* ctx, xmlError* error) {
    if (!error || error->level < XML_ERR_ERROR) return;
    State& s = stateOf(ctx);
    if (s.firstError) return;
    s.firstError = true;
    s.document.error = error->message ? error->message : "";
    s.document.errorLine = error->line > 0 ? error->line : 1;
    s.document.errorColumn = error->int2 > 0 ? error->int2 : 1;
}

std::string trimmed(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
}

}  // namespace

const Element* Document::first(std::string_view path) const {
    for (const Element& e : elements)
        if (e.path == path) return &e;
    return nullptr;
}

Document readDocument(std::string_view bytes) {
    State state;
    state.bytes = bytes;
    Document& d = state.document;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        d.error = "the file is too large to read";
        return std::move(d);
    }
    ParserContext ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) {
        d.error = "out of memory";
        return std::move(d);
    }
    // SAX2's own handlers keep the document's declarations (its entities); no element is
    // built, as the element, text and instruction events are the ones here.
    xmlSAXVersion(ctxt->sax, 2);
    ctxt->sax->startElementNs = onStartElement;
    ctxt->sax->endElementNs = onEndElement;
    ctxt->sax->characters = onCharacters;
    ctxt->sax->ignorableWhitespace = onCharacters;
    ctxt->sax->cdataBlock = onCharacters;
    ctxt->sax->processingInstruction = onInstruction;
    ctxt->sax->comment = nullptr;
    ctxt->sax->reference = nullptr;
    ctxt->sax->serror = onError;
    ctxt->_private = &state;
    // The document that SAX2 began (declarations only) is handed back when well-formed.
    xmlFreeDoc(
        xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
    if (ctxt->encoding) d.declaredEncoding = std::string(text(ctxt->encoding));
    else if (ctxt->input && ctxt->input->encoding) d.declaredEncoding = std::string(text(ctxt->input->encoding));
    d.wellFormed = ctxt->wellFormed != 0 && d.rootOffset < bytes.size() && !d.rootName.empty();
    if (!d.wellFormed) d.error = state.firstError ? trimmed(d.error) : "no root element";
    return std::move(d);
}

}  // namespace invoice
