// The invoice number inside an invoice XML file, read with libxml2.
#include "output/invoice_xml.hpp"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/file.hpp"

namespace output {

namespace {

struct ParserContextFree {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
struct DocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// No network, no DTD loading, no entity substitution (so no external entities), and no
// messages of the parser's own on the console. The tree is only read, so small texts may
// be stored compactly.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

const xmlChar* const kNumberName = reinterpret_cast<const xmlChar*>("P_2");

util::Error parseError(const std::string& path, const xmlParserCtxt* ctxt) {
    const xmlError* e = ctxt ? &ctxt->lastError : nullptr;
    if (!e || !e->message) return util::Error("parse XML " + path + ": not well-formed");
    std::string message = e->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return util::Error("parse XML " + path + ": line " + std::to_string(e->line) + ": " + message);
}

// The whole file is parsed, so a fault anywhere in it fails the read.
util::Status readDocument(const std::string& path, const std::string& bytes, xmlParserCtxt* ctxt, Doc& doc) {
    doc.reset(xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
    if (!doc || !ctxt->wellFormed) return std::unexpected(parseError(path, ctxt));
    return {};
}

// ---- The tree reader: documents with a DOCTYPE, whose entities it resolves. ----

// The first element in document order whose local name is P_2, whatever its namespace:
// the selection of the XPath query //*[local-name()='P_2'], walked directly because the
// query machinery costs as much as the parse itself.
const xmlNode* findInvoiceNumber(const xmlNode* root) {
    std::vector<const xmlNode*> pending{root};
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (xmlStrEqual(n->name, kNumberName)) return n;
        for (const xmlNode* child = n->last; child; child = child->prev) pending.push_back(child);
    }
    return nullptr;
}

// Text and CDATA below node in document order, with the text of entities declared inside
// the document; comments, processing instructions and external entities are skipped.
void appendCharacterData(const xmlNode* node, std::string& out) {
    // An explicit stack keeps deeply nested documents from exhausting the call stack.
    std::vector<const xmlNode*> pending;
    for (const xmlNode* child = node->last; child; child = child->prev) pending.push_back(child);
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE) {
            for (const xmlNode* child = n->last; child; child = child->prev) pending.push_back(child);
        } else if (n->type == XML_ENTITY_REF_NODE) {
            const xmlEntity* entity = xmlGetDocEntity(n->doc, n->name);
            if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY)
                for (const xmlNode* child = entity->last; child; child = child->prev) pending.push_back(child);
        }
    }
}

util::Result<std::string> numberFromTree(const std::string& path, const std::string& bytes) {
    ParserContext ctxt(xmlNewParserCtxt());
    if (!ctxt) return util::failure("parse XML " + path + ": out of memory");
    Doc doc;
    if (auto read = readDocument(path, bytes, ctxt.get(), doc); !read) return std::unexpected(read.error());

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const xmlNode* element = root ? findInvoiceNumber(root) : nullptr;
    if (!element) return util::failure("P_2 element not found in XML");
    std::string number;
    appendCharacterData(element, number);
    return number;
}

// ---- The streaming reader: the same answer from parser events, with no tree built. ----

struct StreamState {
    int depth = 0;        // elements open
    int numberDepth = 0;  // depth of the P_2 being read; 0 outside it
    bool found = false;
    // Character data since the last element boundary. The tree reader joins such a run
    // into one text node and gives up on the document past 10 MB (a node that large is
    // refused as out of memory and the rest of the file ignored); such files are left to it.
    std::size_t run = 0;
    bool needsTree = false;
    std::string number;
};

StreamState& stateOf(void* ctx) { return *static_cast<StreamState*>(static_cast<xmlParserCtxt*>(ctx)->_private); }

// Stops this parse; the tree reader then reads the document from the start.
void handToTree(void* ctx) {
    stateOf(ctx).needsTree = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

// An element whose prefix is bound to no namespace is named "prefix:local" as a whole, as
// the tree reader names it: such a P_2 is not the number.
void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int,
                    const xmlChar**, int, int, const xmlChar**) {
    StreamState& s = stateOf(ctx);
    ++s.depth;
    s.run = 0;
    const bool unboundPrefix = prefix && !uri;
    if (!s.found && !unboundPrefix && xmlStrEqual(localname, kNumberName)) {
        s.found = true;
        s.numberDepth = s.depth;
    }
}

void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    StreamState& s = stateOf(ctx);
    if (s.depth == s.numberDepth) s.numberDepth = 0;
    --s.depth;
    s.run = 0;
}

// Text, blanks and CDATA alike.
void onCharacters(void* ctx, const xmlChar* ch, int len) {
    StreamState& s = stateOf(ctx);
    s.run += static_cast<std::size_t>(len);
    if (s.run > XML_MAX_TEXT_LENGTH) return handToTree(ctx);
    if (s.numberDepth != 0) s.number.append(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
}

// A DOCTYPE may declare entities whose text belongs to P_2's; the tree reader resolves them.
void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { handToTree(ctx); }

// Comments are dropped, but through a handler: without one libxml2 keeps no comment text,
// and then neither quotes it in an error nor refuses a comment over 10 MB as the tree
// reader does.
void onComment(void*, const xmlChar*) {}

// libxml2's own handlers for the document frame; ours for the content. Processing
// instructions are not reported, and nothing is added to a tree.
void useStreamHandlers(xmlSAXHandler& sax) {
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    // One function for both, as in libxml2's tree builder, so blanks are never told apart.
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.comment = onComment;
    sax.internalSubset = onDoctype;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
}

// The number, or nothing when the document is one for the tree reader.
std::optional<util::Result<std::string>> numberFromStream(const std::string& path, const std::string& bytes) {
    ParserContext ctxt(xmlNewParserCtxt());
    if (!ctxt) return util::failure("parse XML " + path + ": out of memory");
    useStreamHandlers(*ctxt->sax);
    StreamState state;
    ctxt->_private = &state;
    Doc doc;  // the empty document that libxml2 starts for every parse
    auto read = readDocument(path, bytes, ctxt.get(), doc);
    if (state.needsTree) return std::nullopt;
    if (!read) return std::unexpected(read.error());
    if (!state.found) return util::failure("P_2 element not found in XML");
    return std::move(state.number);
}

}  // namespace

util::Result<std::string> getNumberFromXML(const std::string& path) {
    auto bytes = util::readFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() > static_cast<std::size_t>(INT32_MAX))
        return util::failure("parse XML " + path + ": file too large");
    if (auto number = numberFromStream(path, *bytes)) return std::move(*number);
    return numberFromTree(path, *bytes);
}

}  // namespace output
