#pragma once
// KSeF's duplicate key of an invoice: the seller's NIP, RodzajFaktury and P_2. KSeF refuses a
// second invoice under one key for ten years, whatever else differs (the creation time an
// export writes, its layout). Pure: the bytes in, the key out.
#include <optional>
#include <string>
#include <string_view>

namespace invoice {

struct DuplicateKey {
    std::string sellerNip;  // Podmiot1/DaneIdentyfikacyjne/NIP
    std::string kind;       // Fa/RodzajFaktury
    std::string number;     // Fa/P_2
    friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
};

// The key of a well-formed FA(3) Faktura that gives all three fields (each without the blanks
// around it); none for any other file, or one that lacks a field or leaves it blank.
std::optional<DuplicateKey> duplicateKeyOf(std::string_view bytes);

}  // namespace invoice
