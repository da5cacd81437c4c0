// KSeF's duplicate key: which files have one, and which differences leave it the same.
#include "invoice/duplicate_key.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace {

using invoice::DuplicateKey;
using invoice_test::cleanWith;
using invoice_test::kClean;

// Each row's bytes go through duplicateKeyOf and the whole optional is compared, so a row fails
// both for a wrong key and for a key where none is expected.
TEST(DuplicateKey, EachFileHasTheKeyOfItsInvoiceOrNone) {
    // The three parts are the seller's NIP, RodzajFaktury and P_2, in that order; a row below that
    // changes one of them changes just that part of the key.
    const DuplicateKey clean{"5260250274", "VAT", "FV/1"};
    struct Row {
        const char* name;
        std::string bytes;
        std::optional<DuplicateKey> key;
    };
    // Blanks are trimmed before a field is judged: "  FV/1 " gives the same key as "FV/1", while "
    // " leaves nothing and counts like a missing P_2. One missing part is enough for no key at
    // all.
    const std::vector<Row> rows{
        {"a clean invoice", kClean, clean},
        // Another export of the same invoice: a creation time, other lines, the same key.
        {"exported again", cleanWith("<Fa>", "<Fa>\n    <DataWytworzeniaFa>2026-12-01T20:00:00Z</DataWytworzeniaFa>"),
         clean},
        {"blanks around the fields", cleanWith("<P_2>FV/1", "<P_2>  FV/1 "), clean},
        {"a correction's own number", cleanWith("FV/1", "FV/1/K"), DuplicateKey{"5260250274", "VAT", "FV/1/K"}},
        {"another kind", cleanWith(">VAT<", ">KOR<"), DuplicateKey{"5260250274", "KOR", "FV/1"}},
        {"another seller", cleanWith("5260250274", "1002058949"), DuplicateKey{"1002058949", "VAT", "FV/1"}},
        {"no P_2", cleanWith("<P_2>FV/1</P_2>", ""), std::nullopt},
        {"a blank P_2", cleanWith("<P_2>FV/1</P_2>", "<P_2> </P_2>"), std::nullopt},
        {"no seller NIP", cleanWith("<NIP>5260250274</NIP>", ""), std::nullopt},
        {"no RodzajFaktury", cleanWith("<RodzajFaktury>VAT</RodzajFaktury>", ""), std::nullopt},
        {"another namespace", cleanWith("2025/06/25/13775", "2023/06/29/12648"), std::nullopt},
        {"another root", "<Invoice><P_2>FV/1</P_2></Invoice>", std::nullopt},
        {"not well-formed", cleanWith("</Faktura>", ""), std::nullopt},
        {"no XML at all", "PK\x03\x04 not an invoice", std::nullopt},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the row's name tells which one it
    // was.
    for (const Row& row : rows) EXPECT_EQ(invoice::duplicateKeyOf(row.bytes), row.key) << row.name;
}

}  // namespace
