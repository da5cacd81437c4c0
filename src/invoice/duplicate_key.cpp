/*
 * Parses the bytes once and takes the first element at each of the three paths, trimmed; a missing
 * element and a blank one both become an empty string, so one test rejects either.
 */
#include "invoice/duplicate_key.hpp"

#include "invoice/document.hpp"
#include "util/ascii.hpp"

namespace invoice {

std::optional<DuplicateKey> duplicateKeyOf(std::string_view bytes) {
    const Document d = readDocument(bytes);
    if (!d.wellFormed || !d.rootIsFaktura) return std::nullopt;
    const auto field = [&d](std::string_view path) {
        const Element* e = d.first(path);
        return e ? std::string(util::trimBlanks(e->text)) : std::string();
    };
    DuplicateKey key{field(kSellerNipPath), field(kKindPath), field(kNumberPath)};
    if (key.sellerNip.empty() || key.kind.empty() || key.number.empty()) return std::nullopt;
    return key;
}

}  // namespace invoice
