// The invoice number inside an invoice XML file, read with libxml2.
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/output/file_naming.hpp"
#include "util/file.hpp"

namespace cli::output {

namespace {

struct ParserContextFree {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
struct DocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};

// No network, no DTD loading, no entity substitution (so no external entities), and no
// messages of the parser's own on the console. The tree is only read, so small texts may
// be stored compactly.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// The first element in document order whose local name is P_2, whatever its namespace:
// the selection of the XPath query //*[local-name()='P_2'], walked directly because the
// query machinery costs as much as the parse itself.
const xmlNode* findInvoiceNumber(const xmlNode* root) {
    std::vector<const xmlNode*> pending{root};
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>("P_2"))) return n;
        for (const xmlNode* child = n->last; child; child = child->prev) pending.push_back(child);
    }
    return nullptr;
}

util::Error parseError(const std::string& path, const xmlParserCtxt* ctxt) {
    const xmlError* e = ctxt ? &ctxt->lastError : nullptr;
    if (!e || !e->message) return util::Error("parse XML " + path + ": not well-formed");
    std::string message = e->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return util::Error("parse XML " + path + ": line " + std::to_string(e->line) + ": " + message);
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

}  // namespace

util::Result<std::string> getNumberFromXML(const std::string& path) {
    auto bytes = util::readFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() > static_cast<std::size_t>(INT32_MAX)) return util::failure("parse XML " + path + ": file too large");

    std::unique_ptr<xmlParserCtxt, ParserContextFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) return util::failure("parse XML " + path + ": out of memory");
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(ctxt.get(), bytes->data(), static_cast<int>(bytes->size()),
                                                           nullptr, nullptr, kParseOptions));
    if (!doc || !ctxt->wellFormed) return std::unexpected(parseError(path, ctxt.get()));

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const xmlNode* element = root ? findInvoiceNumber(root) : nullptr;
    if (!element) return util::failure("P_2 element not found in XML");
    std::string number;
    appendCharacterData(element, number);
    return number;
}

}  // namespace cli::output
