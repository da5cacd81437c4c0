/*
 * Runs checkInvoice over small variations of one clean invoice and compares the complete list of
 * problems, with line, column and text. Two tables drive most of it: files that break a rule and
 * files that must pass, the latter often one step inside the limit that the former cross. The
 * table of rules is then held against the broken files, so that a rule without a failing example
 * is noticed. The key, the counting of positions and the check digit of a NIP have tests of their
 * own.
 */
#include "invoice/check.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "fixtures.hpp"
#include "invoice/nip.hpp"

namespace {

using invoice::Place;
using invoice::Rule;
using invoice_test::cleanWith;
using invoice_test::kClean;
using invoice_test::kToday;

// "line:column: text" for each problem.
std::vector<std::string> linesOf(const invoice::Checked& checked) {
    // Keeps the order in which the checker found the problems; nothing is sorted, so the expected
    // lists below fix that order too.
    std::vector<std::string> lines;
    for (const auto& p : checked.problems) lines.push_back(fmt::format("{}:{}: {}", p.at.line, p.at.column, p.text));
    return lines;
}

// Must stay above the tables that use it: objects at namespace scope are initialized in the order
// in which they stand in the file.
const std::string kWithAttachment = cleanWith("</Faktura>", "<Zalacznik/></Faktura>");

// invoice made size bytes long by a comment before its root.
std::string padded(std::size_t size, const std::string& invoice = kClean) {
    // The comment's marks and its newline take 8 bytes, so the fill is size minus the invoice's
    // length minus 8. A size smaller than the invoice plus 8 would wrap around, as these numbers
    // are unsigned. The newline also moves the root down by one line.
    const std::string head = "<!--";
    const std::string tail = "-->\n";
    std::string s = invoice;
    const std::size_t at = s.find("<Faktura");
    return s.insert(at, head + std::string(size - s.size() - head.size() - tail.size(), 'x') + tail);
}

// Every other case starts from this invoice, so when this test fails, the failures of the others
// say little.
TEST(InvoiceCheck, TheCleanInvoicePasses) {
    EXPECT_EQ(linesOf(invoice::checkInvoice(kClean, kToday, Place::alone)), std::vector<std::string>{});
}

// One file that breaks a rule, with everything that the checker must say about it.
struct BrokenCase {
    const char* name;
    Rule rule;  // the rule the file breaks
    std::string bytes;
    // All problems of the file in the checker's order, not just the one of the rule. A byte that
    // is not UTF-8 gives two lines, for instance: one from the check of the bytes and one from the
    // XML parser.
    std::vector<std::string> lines;
    // Set to inBatch where being alone would add a problem of its own, as with the oversized
    // invoice that has attachments.
    Place place = Place::alone;
};

class BrokenInvoice : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInvoice, TellsEachProblemWhereItIs) {
    const BrokenCase& c = GetParam();
    const invoice::Checked checked = invoice::checkInvoice(c.bytes, kToday, c.place);
    // Compares the full list, so an extra problem fails the case just as a missing one does.
    EXPECT_EQ(linesOf(checked), c.lines);
    ASSERT_FALSE(checked.problems.empty());
    // The lines hold texts and positions but no rule, so the rule is looked for separately. The
    // coverage test further down relies on this: it trusts the rule that a case names.
    bool told = false;
    for (const auto& p : checked.problems) told = told || p.rule == c.rule;
    EXPECT_TRUE(told) << invoice::rowOf(c.rule).name;
}

const std::string kRootTag = "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">";

// Columns count characters. In the clean invoice the P_2 element starts at 10:5 and its text at
// column 10, so a bad byte after "FV/" is at 13, and one after "Ł/" at 12 although Ł takes two
// bytes. A missing element is told at the nearest parent that exists: without its NIP the seller
// is told at 3:3, without the whole seller the root at 2:1. An edit that uses an offset from
// kClean works only while the text before that offset is unchanged.
const BrokenCase kBroken[] = {
    {"ByteOrderMark", Rule::byteOrderMark, "\xEF\xBB\xBF" + kClean, {"1:1: the file starts with a byte-order mark"}},
    {"InvalidUtf8",
     Rule::utf8,
     cleanWith("FV/1", "FV/\xFF"),
     {"10:13: not UTF-8: byte 0xFF",
      "10:13: not well-formed XML: Input is not proper UTF-8, indicate encoding !\nBytes: 0xFF 0x3C 0x2F 0x50"}},
    {"OverlongUtf8", Rule::utf8, cleanWith("FV/1", "FV/\xC0\xAF"),
     {"10:13: not UTF-8: byte 0xC0",
      "10:13: not well-formed XML: Input is not proper UTF-8, indicate encoding !\nBytes: 0xC0 0xAF 0x3C 0x2F"}},
    {"Delete", Rule::discouragedCharacter, cleanWith("FV/1", "FV/\x7F"), {"10:13: discouraged character U+007F"}},
    {"C1Control", Rule::discouragedCharacter, cleanWith("FV/1", "Ł/\xC2\x84"), {"10:12: discouraged character U+0084"}},
    {"C1ControlAfterNel", Rule::discouragedCharacter, cleanWith("FV/1", "\xC2\x85\xC2\x86"),
     {"10:11: discouraged character U+0086"}},
    {"LastC1Control", Rule::discouragedCharacter, cleanWith("FV/1", "\xC2\x9F"),
     {"10:10: discouraged character U+009F"}},
    {"NonCharacterFdd0", Rule::discouragedCharacter, cleanWith("FV/1", "\xEF\xB7\x90"),
     {"10:10: discouraged character U+FDD0"}},
    {"NonCharacterFdef", Rule::discouragedCharacter, cleanWith("FV/1", "\xEF\xB7\xAF"),
     {"10:10: discouraged character U+FDEF"}},
    {"NonCharacter1fffe", Rule::discouragedCharacter, cleanWith("FV/1", "\xF0\x9F\xBF\xBE"),
     {"10:10: discouraged character U+1FFFE"}},
    {"NonCharacter10ffff", Rule::discouragedCharacter, cleanWith("FV/1", "\xF4\x8F\xBF\xBF"),
     {"10:10: discouraged character U+10FFFF"}},
    {"OnlyTheFirstDiscouragedIsTold", Rule::discouragedCharacter, cleanWith("FV/1", "\x7F\x80"),
     {"10:10: discouraged character U+007F", "10:11: not UTF-8: byte 0x80",
      "10:11: not well-formed XML: Input is not proper UTF-8, indicate encoding !\nBytes: 0x80 0x3C 0x2F 0x50"}},
    {"ProcessingInstruction", Rule::processingInstruction,
     cleanWith("<Faktura", "<?xml-stylesheet href=\"a.xsl\"?>\n<Faktura"),
     {"2:1: processing instruction <?xml-stylesheet"}},
    {"ProcessingInstructionInside", Rule::processingInstruction, cleanWith("<Fa>", "<Fa><?erp id=\"7\"?>"),
     {"8:7: processing instruction <?erp"}},
    {"DeclaredLatin2", Rule::declaredEncoding, cleanWith("UTF-8", "ISO-8859-2"),
     {"1:1: the XML declaration declares encoding \"ISO-8859-2\", not UTF-8"}},
    {"DeclaredUtf16", Rule::declaredEncoding, cleanWith("UTF-8", "UTF-16"),
     {"1:1: the XML declaration declares encoding \"UTF-16\", not UTF-8",
      "1:38: not well-formed XML: Document labelled UTF-16 but has UTF-8 content"}},
    {"NotWellFormed", Rule::wellFormed, cleanWith("</Fa>", ""),
     {"13:11: not well-formed XML: Opening and ending tag mismatch: Fa line 8 and Faktura"}},
    {"NoRootAtAll", Rule::wellFormed, "<?xml version=\"1.0\"?>\n", {"2:1: not well-formed XML: Start tag expected, '<' not found"}},
    {"RootInAnotherNamespace", Rule::root, cleanWith("2025/06/25/13775", "2023/06/29/12648"),
     {"2:1: the root element is {http://crd.gov.pl/wzor/2023/06/29/12648/}Faktura, not Faktura in the namespace "
      "http://crd.gov.pl/wzor/2025/06/25/13775/"}},
    {"RootWithoutNamespace", Rule::root, "<Faktura/>",
     {"1:1: the root element is Faktura, not Faktura in the namespace http://crd.gov.pl/wzor/2025/06/25/13775/"}},
    {"RootNamedOtherwise", Rule::root, "<Invoice xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>",
     {"1:1: the root element is {http://crd.gov.pl/wzor/2025/06/25/13775/}Invoice, not Faktura in the namespace "
      "http://crd.gov.pl/wzor/2025/06/25/13775/"}},
    {"LargerThanAMillionBytes", Rule::size, padded(1'000'001),
     {"1:1: the file has 1000001 bytes, more than 1000000"}},
    {"AttachmentsLargerThanThreeMillionBytes", Rule::sizeWithAttachments,
     padded(3'000'001, kWithAttachment),
     {"1:1: the file has 3000001 bytes, more than 3000000 for an invoice with attachments"}, Place::inBatch},
    {"AttachmentsAlone", Rule::attachmentsInBatch, cleanWith("</Faktura>", "<Zalacznik/></Faktura>"),
     {"13:1: an invoice with attachments (Zalacznik) is taken only in a batch"}},
    {"SellerNipMissing", Rule::sellerNip, cleanWith("<NIP>5260250274</NIP>", "<Nazwa>A</Nazwa>"),
     {"3:3: Podmiot1/DaneIdentyfikacyjne/NIP is missing"}},
    {"SellerMissing", Rule::sellerNip, cleanWith("  <Podmiot1>\n    <DaneIdentyfikacyjne>\n      <NIP>5260250274</NIP>\n    </DaneIdentyfikacyjne>\n"
               "  </Podmiot1>\n", ""),
     {"2:1: Podmiot1/DaneIdentyfikacyjne/NIP is missing"}},
    {"SellerNipInAnotherNamespace", Rule::sellerNip, cleanWith("<NIP>5260250274</NIP>", "<x:NIP xmlns:x=\"urn:x\">5260250274</x:NIP>"),
     {"3:3: Podmiot1/DaneIdentyfikacyjne/NIP is missing"}},
    {"SellerNipChecksum", Rule::nip, cleanWith("5260250274", "5260250275"),
     {"5:7: Podmiot1/DaneIdentyfikacyjne/NIP \"5260250275\" is not a valid NIP"}},
    // The weighted sum modulo 11 is 10 here: no check digit can follow, "0" neither.
    {"SellerNipSumTen", Rule::nip, cleanWith("5260250274", "5001000000"),
     {"5:7: Podmiot1/DaneIdentyfikacyjne/NIP \"5001000000\" is not a valid NIP"}},
    {"SellerNipNineDigits", Rule::nip, cleanWith("5260250274", "526025027"),
     {"5:7: Podmiot1/DaneIdentyfikacyjne/NIP \"526025027\" is not a valid NIP"}},
    {"SellerNipWithDashes", Rule::nip, cleanWith("5260250274", "526-025-02-74"),
     {"5:7: Podmiot1/DaneIdentyfikacyjne/NIP \"526-025-02-74\" is not a valid NIP"}},
    {"SellerNipWithBlanks", Rule::nip, cleanWith("5260250274", " 5260250274"),
     {"5:7: Podmiot1/DaneIdentyfikacyjne/NIP \" 5260250274\" is not a valid NIP"}},
    {"BuyerNip", Rule::nip,
     cleanWith("  <Fa>", "  <Podmiot2><DaneIdentyfikacyjne><NIP>1002058948</NIP></DaneIdentyfikacyjne></Podmiot2>\n  <Fa>"),
     {"8:34: Podmiot2/DaneIdentyfikacyjne/NIP \"1002058948\" is not a valid NIP"}},
    {"SecondThirdPartyNip", Rule::nip,
     cleanWith("  <Fa>", "  <Podmiot3><DaneIdentyfikacyjne><NIP>1002058949</NIP></DaneIdentyfikacyjne></Podmiot3>\n"
                         "  <Podmiot3><DaneIdentyfikacyjne><NIP>12345</NIP></DaneIdentyfikacyjne></Podmiot3>\n  <Fa>"),
     {"9:34: Podmiot3/DaneIdentyfikacyjne/NIP \"12345\" is not a valid NIP"}},
    {"AuthorizedNip", Rule::nip,
     cleanWith("  <Fa>", "  <PodmiotUpowazniony><DaneIdentyfikacyjne><NIP>0000000001</NIP></DaneIdentyfikacyjne>"
                         "</PodmiotUpowazniony>\n  <Fa>"),
     {"8:44: PodmiotUpowazniony/DaneIdentyfikacyjne/NIP \"0000000001\" is not a valid NIP"}},
    {"IssueDateMissing", Rule::issueDate, cleanWith("<P_1>2026-12-01</P_1>", ""), {"8:3: Fa/P_1 is missing"}},
    {"IssueDateMonth13", Rule::issueDateForm, cleanWith("2026-12-01", "2026-13-01"),
     {"9:5: Fa/P_1 is not a date yyyy-mm-dd: \"2026-13-01\""}},
    {"IssueDateDayForm", Rule::issueDateForm, cleanWith("2026-12-01", "01.12.2026"),
     {"9:5: Fa/P_1 is not a date yyyy-mm-dd: \"01.12.2026\""}},
    {"IssueDateTomorrow", Rule::issueDateNotLater, cleanWith("2026-12-01", "2026-12-02"),
     {"9:5: Fa/P_1 2026-12-02 is later than today"}},
    {"IssueDateNextYear", Rule::issueDateNotLater, cleanWith("2026-12-01", "2027-01-01"),
     {"9:5: Fa/P_1 2027-01-01 is later than today"}},
    {"NumberMissing", Rule::number, cleanWith("<P_2>FV/1</P_2>", ""), {"8:3: Fa/P_2 is missing or blank"}},
    {"NumberBlank", Rule::number, cleanWith("FV/1", " \t "), {"10:5: Fa/P_2 is missing or blank"}},
    {"NumberEmpty", Rule::number, cleanWith("<P_2>FV/1</P_2>", "<P_2/>"), {"10:5: Fa/P_2 is missing or blank"}},
    {"KindMissing", Rule::kind, cleanWith("<RodzajFaktury>VAT</RodzajFaktury>", ""),
     {"8:3: Fa/RodzajFaktury is missing"}},
    {"KindLowerCase", Rule::kindListed, cleanWith(">VAT<", ">vat<"),
     {"11:5: Fa/RodzajFaktury \"vat\" is none of VAT, KOR, ZAL, ROZ, UPR, KOR_ZAL, KOR_ROZ"}},
    {"KindUnknown", Rule::kindListed, cleanWith(">VAT<", ">KOR_UPR<"),
     {"11:5: Fa/RodzajFaktury \"KOR_UPR\" is none of VAT, KOR, ZAL, ROZ, UPR, KOR_ZAL, KOR_ROZ"}},
    {"EveryContentProblemAtOnce", Rule::nip,
     cleanWith("<Fa>\n    <P_1>2026-12-01</P_1>\n    <P_2>FV/1</P_2>\n    <RodzajFaktury>VAT</RodzajFaktury>",
               "<Fa>").replace(kClean.find("5260250274"), 10, "1"),
     {"5:7: Podmiot1/DaneIdentyfikacyjne/NIP \"1\" is not a valid NIP", "8:3: Fa/P_1 is missing",
      "8:3: Fa/P_2 is missing or blank", "8:3: Fa/RodzajFaktury is missing"}},
};

// The case's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachRule, BrokenInvoice, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<BrokenCase>& param) { return std::string(param.param.name); });

// Every rule of an invoice has a file that breaks it above.
TEST(InvoiceCheck, EveryRuleOfAnInvoiceHasABrokenFile) {
    // A set, since several cases share a rule: the NIP rule alone has many.
    std::set<Rule> covered;
    for (const BrokenCase& c : kBroken) covered.insert(c.rule);
    for (const auto& row : invoice::ruleTable()) {
        // Rules about a whole batch cannot be broken by a single file, so their rows are passed
        // over by the prefix of their names. A new batch rule needs that prefix, or this test asks
        // for a broken file here.
        if (std::string_view(row.name).starts_with("batch-")) continue;  // batch_test.cpp
        EXPECT_TRUE(covered.contains(row.rule)) << row.name;
    }
}

// Guards the table against a row that is missing, doubled or filed under another rule.
TEST(InvoiceCheck, EveryRuleHasOneRowAndItsOwnName) {
    std::set<std::string_view> names;
    for (const auto& row : invoice::ruleTable()) {
        // The insert reports false for a name that is already in the set.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // Compares addresses, so rowOf has to return the row of the table itself and not a copy
        // with the same content.
        EXPECT_EQ(&invoice::rowOf(row.rule), &row) << row.name;
        EXPECT_FALSE(row.checks.empty()) << row.name;
    }
    // Counts the rules by the value of the last one plus one. This holds as long as batchDuplicate
    // stays last and the values run from zero without gaps; a rule added after it has to take its
    // place here.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Rule::batchDuplicate) + 1);
}

// One file that must give no problem at all, and the place in which it is checked.
struct PassingCase {
    const char* name;
    std::string bytes;
    Place place = Place::alone;
};

class PassingInvoice : public testing::TestWithParam<PassingCase> {};

TEST_P(PassingInvoice, HasNoProblem) {
    EXPECT_EQ(linesOf(invoice::checkInvoice(GetParam().bytes, kToday, GetParam().place)), std::vector<std::string>{});
}

// Many rows are the near neighbours of broken ones. Exactly 1,000,000 bytes pass where 1,000,001
// do not, and with attachments in a batch the same holds for 3,000,000. U+FDF0 comes right after
// the last discouraged character of its block, U+FDEF. Blanks around the date are accepted, while
// a blank before a NIP is not. The literal "\x85" is closed before the "1" because a hex escape
// takes in every hex digit that follows.
const PassingCase kPassing[] = {
    {"NoDeclaration", cleanWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "")},
    {"DeclarationWithoutEncoding", cleanWith(" encoding=\"UTF-8\"", "")},
    {"DeclaredUtf8InLowerCase", cleanWith("UTF-8", "utf-8")},
    {"NextLineCharacterIsNotDiscouraged", cleanWith("FV/1", "FV/\xC2\x85" "1")},
    {"PolishLetters", cleanWith("FV/1", "FV/ŁÓDŹ/żółć")},
    {"PrivateUseFffd", cleanWith("FV/1", "\xEF\xBF\xBD\xEF\xB7\xB0")},  // U+FFFD, U+FDF0
    {"CommentBeforeRoot", cleanWith("<Faktura", "<!-- ERP export -->\n<Faktura")},
    {"IssueDateWithBlanks", cleanWith("2026-12-01", " 2026-12-01 ")},
    {"IssueDateLongAgo", cleanWith("2026-12-01", "2016-02-29")},
    {"NumberInCdata", cleanWith("FV/1", "<![CDATA[FV/<1>]]>")},
    {"KindKor", cleanWith(">VAT<", ">KOR<")},
    {"KindZal", cleanWith(">VAT<", ">ZAL<")},
    {"KindRoz", cleanWith(">VAT<", ">ROZ<")},
    {"KindUpr", cleanWith(">VAT<", ">UPR<")},
    {"KindKorZal", cleanWith(">VAT<", ">KOR_ZAL<")},
    {"KindKorRoz", cleanWith(">VAT<", ">KOR_ROZ<")},
    {"BuyerWithoutNip", cleanWith("  <Fa>", "  <Podmiot2><DaneIdentyfikacyjne><BrakID>1</BrakID></DaneIdentyfikacyjne>"
                                            "</Podmiot2>\n  <Fa>")},
    {"ValidBuyerNip", cleanWith("  <Fa>", "  <Podmiot2><DaneIdentyfikacyjne><NIP>1002058949</NIP></DaneIdentyfikacyjne>"
                                          "</Podmiot2>\n  <Fa>")},
    // A NIP elsewhere (a line's own element of that name) is not one of the parties'.
    {"NipOutsideTheParties", cleanWith("</Fa>", "<FaWiersz><NIP>x</NIP></FaWiersz></Fa>")},
    {"AMillionBytes", padded(1'000'000)},
    {"AttachmentsInBatchUpToThreeMillion", padded(3'000'000, kWithAttachment),
     Place::inBatch},
    {"DoctypeWithInternalEntity",
     cleanWith("<Faktura", "<!DOCTYPE Faktura [<!ENTITY n \"FV/9\">]>\n<Faktura").replace(0, 0, "")},
};

INSTANTIATE_TEST_SUITE_P(Cases, PassingInvoice, testing::ValuesIn(kPassing),
                         [](const testing::TestParamInfo<PassingCase>& param) { return std::string(param.param.name); });

TEST(InvoiceCheck, KeyIsReadFromTheFields) {
    const invoice::Checked checked = invoice::checkInvoice(kClean, kToday, Place::inBatch);
    EXPECT_EQ(checked.key.sellerNip, "5260250274");
    EXPECT_EQ(checked.key.kind, "VAT");
    EXPECT_EQ(checked.key.number, "FV/1");
    EXPECT_EQ(checked.key.numberAt, (invoice::Position{10, 5}));
}

// Problems found in another order than the file's (a character, instructions, a NIP) each
// stand where they are.
TEST(InvoiceCheck, ManyProblemsEachWhereTheyAre) {
    // The checker goes over the file more than once, so the expected order is the character, then
    // the three instructions, then the NIP, although the NIP stands first in the file.
    std::string many = cleanWith("5260250274", "1");
    many.replace(many.find("<Fa>"), 4, "<Fa><?a?>ż<?b?>\n<?c?>");
    many.replace(many.find("FV/1"), 4, "\x7F");
    EXPECT_EQ(linesOf(invoice::checkInvoice(many, kToday, Place::alone)),
              (std::vector<std::string>{"11:10: discouraged character U+007F", "8:7: processing instruction <?a",
                                        "8:13: processing instruction <?b", "9:1: processing instruction <?c",
                                        "5:7: Podmiot1/DaneIdentyfikacyjne/NIP \"1\" is not a valid NIP"}));
}

TEST(InvoiceCheck, PositionCountsCharactersNotBytes) {
    EXPECT_EQ(invoice::positionAt("ab\nŁódź<x", 10), (invoice::Position{2, 5}));
    // An offset equal to the length is allowed: in an empty text it is 1:1, and after a final
    // newline it is the start of the next line.
    EXPECT_EQ(invoice::positionAt("", 0), (invoice::Position{1, 1}));
    EXPECT_EQ(invoice::positionAt("a\n", 2), (invoice::Position{2, 1}));
}

struct NipCase {
    const char* nip;
    bool valid;
};

// Exists only to give the cases below a suite of their own; it holds no state.
class Nip : public testing::TestWithParam<NipCase> {};

// Prints the number on failure, as these cases have no names and would otherwise be told apart by
// their index alone.
TEST_P(Nip, IsValidByItsCheckDigit) { EXPECT_EQ(invoice::validNip(GetParam().nip), GetParam().valid) << GetParam().nip; }

// The first nine digits are weighted 6, 5, 7, 2, 3, 4, 5, 6, 7, and the sum modulo 11 must equal
// the tenth. For 5260250274 the sum is 169, and 169 modulo 11 is 4, so the final 4 fits and a
// final 0 does not. For 500100000 the sum is 32, which leaves 10, so neither 0 nor 1 may follow.
// The last row has digits that are not ASCII: they look like a number but do not count as one.
INSTANTIATE_TEST_SUITE_P(Cases, Nip,
                         testing::Values(NipCase{"5260250274", true}, NipCase{"1002058949", true},
                                         NipCase{"7740001454", true}, NipCase{"5260250270", false},
                                         NipCase{"5001000000", false}, NipCase{"5001000001", false},
                                         NipCase{"526025027", false}, NipCase{"52602502740", false},
                                         NipCase{"526025027a", false}, NipCase{"", false},
                                         NipCase{"０１２３４５６７８９", false}));

}  // namespace
