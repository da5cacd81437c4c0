/*
 * Adds invoices to an InvoiceRows and checks that its Reader gives back equal ones in the same
 * order. Each test keeps its own list of what it added, reads the rows through readAll and
 * compares the two lists. The data is chosen for differences between neighbouring rows, for
 * extreme values and for sheer amount.
 */
#include "output/invoice_rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using output::Invoice;
using output::InvoiceRows;

// Every member set, none to its empty value.
Invoice fullInvoice() {
    // A member left at its default would compare equal even if the store dropped it, so a new
    // member of Invoice needs a value here too.
    Invoice inv;
    inv.IssueDate = "2026-03-05";
    inv.PermanentStorageDate = "2026-03-05T10:11:12.500000+01:00";
    inv.InvoicingDate = "2026-03-05T10:00:00Z";
    inv.AcquisitionDate = "2026-03-05T10:00:01.000000+00:00";
    inv.KsefNumber = "5265877635-20260305-0100A0B1C2D3-4E";
    inv.InvoiceNumber = "FV/12/2026";
    inv.Seller = {"5265877635", "Zakład \"Łąka\" Sp. z o.o."};
    inv.Buyer.Identifier = {"Nip", "1111111111"};
    inv.Buyer.Name = "Przykładowa Firma Testowa sp. z o.o.";
    inv.NetAmount = 100.25;
    inv.GrossAmount = 123.31;
    inv.VatAmount = 23.06;
    inv.Currency = "PLN";
    inv.InvoicingMode = "online";
    inv.InvoiceType = "VAT";
    inv.FormCode = {"FA (3)", "1-0E", "FA"};
    inv.IsSelfInvoicing = true;
    inv.HasAttachment = true;
    inv.InvoiceHash = "abc=";
    // The second entry carries empty texts and a negative number, which must come back as well and
    // not be skipped.
    inv.ThirdSubjects = {{{"Nip", "2222222222"}, "Trzeci", 4}, {{"", ""}, "", -1}};
    return inv;
}

std::vector<Invoice> readAll(const InvoiceRows& rows) {
    std::vector<Invoice> out;
    // Each invoice is copied at once, so the list does not depend on how long the pointer from
    // next() stays valid.
    InvoiceRows::Reader reader(rows);
    while (const Invoice* invoice = reader.next()) out.push_back(*invoice);
    // The end stays the end.
    EXPECT_EQ(reader.next(), nullptr);
    return out;
}

TEST(InvoiceRows, NoRowsReadAsNone) {
    InvoiceRows rows;
    EXPECT_EQ(rows.size(), 0u);
    EXPECT_TRUE(readAll(rows).empty());
}

TEST(InvoiceRows, EveryRowReadsBackAsAdded) {
    // Each row against the one before: the same again, texts that grow, shrink, empty, come
    // back, share a start or nothing, a start that ends inside a two-byte character, and
    // amounts and flags of every kind.
    std::vector<Invoice> added{fullInvoice(), fullInvoice()};
    Invoice next = fullInvoice();
    next.KsefNumber += "-X";
    next.InvoiceNumber = "FV/1";
    next.Seller.Name = "Zakład \"Łą";
    next.Buyer.Name = "";
    next.Currency = "EUR";
    next.ThirdSubjects.clear();
    next.IsSelfInvoicing = false;
    next.NetAmount = -0.0;
    next.GrossAmount = std::numeric_limits<double>::infinity();
    next.VatAmount = 1e-300;
    added.push_back(next);
    next.Buyer.Name = "Przykładowa Firma Testowa sp. z o.o.";
    next.Seller.Name = "Zakład \"Łó";
    next.InvoiceNumber = "";
    next.FormCode = {};
    // Lengths of 300 and 200, the first of them more than a single byte can count.
    next.ThirdSubjects = {{{"Nip", std::string(300, 'n')}, std::string(200, 'x'), 7}};
    added.push_back(next);
    // An empty invoice between filled ones makes all texts vanish and then return in the next row.
    added.push_back(Invoice{});
    added.push_back(fullInvoice());

    InvoiceRows rows;
    for (const Invoice& invoice : added) rows.add(invoice);
    EXPECT_EQ(rows.size(), added.size());
    const std::vector<Invoice> read = readAll(rows);
    ASSERT_EQ(read.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(read[i], added[i]) << "row " << i;
    // -0.0 and 0.0 are equal as doubles, so a lost sign needs its own check.
    EXPECT_TRUE(std::signbit(read[2].NetAmount));
    EXPECT_TRUE(std::isinf(read[2].GrossAmount));
}

TEST(InvoiceRows, ManyRowsAcrossPiecesAndARowLongerThanAPiecesRoom) {
    // Enough rows for several pieces of the store, one of them with a text of 200 KiB.
    InvoiceRows rows;
    std::vector<Invoice> added;
    for (int n = 0; n < 20000; ++n) {
        Invoice inv = fullInvoice();
        inv.InvoiceNumber = "FV/" + std::to_string(n) + "/2026";
        // The digits at the front change from row to row while the 40 letters after them stay the
        // same.
        inv.KsefNumber = std::to_string(n * 7919) + std::string(40, 'k');
        inv.NetAmount = n / 100.0;
        // 200 << 10 is 204800 bytes; row 7001 has the usual short name again, so reading must
        // recover after the long one.
        if (n == 7000) inv.Seller.Name = std::string(200 << 10, 's');
        rows.add(inv);
        added.push_back(std::move(inv));
    }
    const std::vector<Invoice> read = readAll(rows);
    ASSERT_EQ(read.size(), added.size());
    // Stops at the first wrong row, where EXPECT_EQ could report thousands.
    for (std::size_t i = 0; i < added.size(); ++i) ASSERT_EQ(read[i], added[i]) << "row " << i;
}

}  // namespace
