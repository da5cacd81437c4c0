/*
 * Feeds invoices one by one to a BatchCheck and compares what finish reports for the whole
 * archive. Each entry is checked by itself when added, and its key of seller NIP, RodzajFaktury
 * and P_2 is held against those of the entries before it. Problems of an entry carry that entry's
 * name, problems of the batch the archive name given to finish.
 */
#include "invoice/batch.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fixtures.hpp"

namespace {

using invoice_test::cleanWith;
using invoice_test::kClean;
using invoice_test::kToday;

// Writes each problem as "entry:line:column: text", in the order in which finish returns them.
std::vector<std::string> linesOf(const invoice::BatchCheck& batch) {
    std::vector<std::string> lines;
    for (const auto& p : batch.finish("batch.zip"))
        lines.push_back(fmt::format("{}:{}:{}: {}", p.entry, p.problem.at.line, p.problem.at.column, p.problem.text));
    return lines;
}

// Each variant changes one part of the key. The attachment goes in 11 bytes before the end, ahead
// of the closing root tag and its newline; "FV/5" is as long as "FV/1", so the offset taken from
// kClean still fits.
TEST(BatchCheck, InvoicesWithKeysOfTheirOwnPass) {
    invoice::BatchCheck batch(kToday);
    batch.add("1.xml", kClean);
    batch.add("2.xml", cleanWith("FV/1", "FV/2"));                         // another number
    batch.add("3.xml", cleanWith(">VAT<", ">KOR<"));                       // another kind
    batch.add("4.xml", cleanWith("5260250274", "1002058949"));             // another seller
    // Attachments travel in a batch.
    batch.add("5.xml", cleanWith("FV/1", "FV/5").replace(kClean.size() - 11, 0, "<Zalacznik/>"));
    EXPECT_EQ(linesOf(batch), std::vector<std::string>{});
}

TEST(BatchCheck, TheSecondInvoiceUnderOneKeyIsTold) {
    invoice::BatchCheck batch(kToday);
    batch.add("a.xml", kClean);
    batch.add("b.xml", cleanWith("FV/1", "FV/2"));
    // Another export of the same invoice: another creation time, the same key.
    batch.add("c.xml", cleanWith("<Fa>", "<Fa><P_6>2026-11-30</P_6>"));
    // The third holder of the key is also told against a.xml, the first one, and not against
    // c.xml.
    batch.add("d.xml", kClean);
    EXPECT_EQ(linesOf(batch),
              (std::vector<std::string>{"c.xml:10:5: the same seller NIP, RodzajFaktury and P_2 as \"a.xml\"",
                                        "d.xml:10:5: the same seller NIP, RodzajFaktury and P_2 as \"a.xml\""}));
}

TEST(BatchCheck, EachEntrysProblemsUnderItsName) {
    invoice::BatchCheck batch(kToday);
    batch.add("ok.xml", kClean);
    // The number FV/2 keeps this entry from being a duplicate of ok.xml as well. Its date problem
    // stays at 9:5, unmoved by the mark.
    batch.add("late.xml", "\xEF\xBB\xBF" + cleanWith("2026-12-01", "2026-12-24").replace(kClean.find("FV/1"), 4, "FV/2"));
    // Only the size is handed over, not the bytes.
    batch.addTooLarge("huge.xml", 3'000'001);
    EXPECT_EQ(linesOf(batch), (std::vector<std::string>{"late.xml:1:1: the file starts with a byte-order mark",
                                                        "late.xml:9:5: Fa/P_1 2026-12-24 is later than today",
                                                        "huge.xml:1:1: the file has 3000001 bytes, more than 1000000"}));
}

TEST(BatchCheck, AnEmptyBatch) {
    const invoice::BatchCheck batch(kToday);
    EXPECT_EQ(linesOf(batch), std::vector<std::string>{"batch.zip:1:1: the batch holds no invoice"});
}

TEST(BatchCheck, AnUnreadableArchiveIsToldOnce) {
    invoice::BatchCheck batch(kToday);
    batch.add("a.xml", kClean);
    batch.addUnreadable("failed to read zip entry \"b.xml\": zip: CRC error");
    EXPECT_EQ(linesOf(batch), std::vector<std::string>{"batch.zip:1:1: not a readable ZIP archive: failed to read zip "
                                                       "entry \"b.xml\": zip: CRC error"});
}

// Exactly 10,000 pass and one more is told. Numbers of their own keep duplicates out of the
// result, and finish can be asked again after a further add.
TEST(BatchCheck, TenThousandInvoicesAtMost) {
    invoice::BatchCheck full(kToday);
    for (int i = 1; i <= 10'000; ++i) full.add(fmt::format("{}.xml", i), cleanWith("FV/1", fmt::format("FV/{}", i)));
    EXPECT_EQ(linesOf(full), std::vector<std::string>{});
    full.add("10001.xml", cleanWith("FV/1", "FV/10001"));
    EXPECT_EQ(linesOf(full), std::vector<std::string>{"batch.zip:1:1: the batch holds 10001 invoices, more than 10000"});
}

}  // namespace
