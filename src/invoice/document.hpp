#pragma once
// One pass of libxml2's SAX parser over an invoice's bytes (no tree, no network, no entity
// substitution): whether it is well-formed, its root, its processing instructions and the few
// FA(3) elements the check reads, each with the byte offset of its start tag.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace invoice {

// The elements read, by their path below the root, every step in the FA(3) namespace.
inline constexpr std::string_view kSellerPath = "Podmiot1";
inline constexpr std::string_view kSellerNipPath = "Podmiot1/DaneIdentyfikacyjne/NIP";
inline constexpr std::string_view kBuyerNipPath = "Podmiot2/DaneIdentyfikacyjne/NIP";
inline constexpr std::string_view kThirdPartyNipPath = "Podmiot3/DaneIdentyfikacyjne/NIP";
inline constexpr std::string_view kAuthorizedNipPath = "PodmiotUpowazniony/DaneIdentyfikacyjne/NIP";
inline constexpr std::string_view kFaPath = "Fa";
inline constexpr std::string_view kIssueDatePath = "Fa/P_1";
inline constexpr std::string_view kNumberPath = "Fa/P_2";
inline constexpr std::string_view kKindPath = "Fa/RodzajFaktury";
inline constexpr std::string_view kAttachmentPath = "Zalacznik";

struct Element {
    std::string_view path;  // one of the paths above
    std::size_t offset;     // of the start tag's "<"
    std::string text;       // its own character data (text and CDATA, not its children's)
};

struct Instruction {
    std::string target;
    std::size_t offset;
};

struct Document {
    bool wellFormed = false;
    // When not well-formed: libxml2's message and where it stopped (line, column).
    std::string error;
    int errorLine = 1;
    int errorColumn = 1;
    // The encoding the XML declaration names, when it names one.
    std::optional<std::string> declaredEncoding;
    bool rootIsFaktura = false;
    std::string rootName;  // "{namespace}local", or the local name alone without a namespace
    std::size_t rootOffset = 0;
    std::vector<Element> elements;  // in document order
    std::vector<Instruction> instructions;

    // The first element at path, if any.
    const Element* first(std::string_view path) const;
};

Document readDocument(std::string_view bytes);

}  // namespace invoice
