/*
 * Checks how the path of an output file is made from a pattern, a format, the path of the
 * extracted XML and the invoice. The tests of newFileName look up the pattern by its command-line
 * word, build an invoice with record and compare the part after the directory. The remaining tests
 * call the steps behind such a name directly: separating words, shortening a company name,
 * replacing characters and the table of legal forms. Lengths are counted in bytes of UTF-8 and not
 * in letters, which explains many of the expected values.
 */
#include "output/file_naming.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

using output::cleanSeparators;
using output::Invoice;
using output::legalFormSuffixes;
using output::newFileName;
using output::sanitizeFileName;
using output::shortCompany;
using output::shortFromWords;

// Serves as the invoice's number and as the name of its XML file, so with the pattern ksefnum and
// the format xml the old and new paths are equal.
const std::string kKsef = "5265877635-20260305-0100A0B1C2D3-4E";

// The pattern that the word names on the command line.
output::FileNamePattern pattern(std::string_view word) {
    const auto named = util::valueNamed(output::kFileNamePatterns, word);
    EXPECT_TRUE(named.has_value()) << word;
    // A word that is not in the table fails the test above, and the fallback lets it run on
    // without reading an empty optional.
    return named.value_or(output::FileNamePattern::ksefnum);
}

// The issue date must be valid, because newFileName refuses a bad one even for patterns that do
// not show it. The slashes in the number show up as underscores in the results.
Invoice record(std::string seller, std::string buyer = "Nabywca") {
    Invoice inv;
    inv.IssueDate = "2026-03-05";
    inv.InvoiceNumber = "FV/12/2026";
    inv.KsefNumber = kKsef;
    inv.Seller.Name = std::move(seller);
    inv.Buyer.Name = std::move(buyer);
    return inv;
}

std::string nameFor(std::string_view word, const Invoice& inv, std::string_view format = "pdf") {
    auto r = newFileName(pattern(word), format, "/data/out/" + kKsef + ".xml", inv);
    if (!r) {
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so the failure is added by hand.
        ADD_FAILURE() << r.error().message();
        return {};
    }
    EXPECT_TRUE(r->starts_with("/data/out/")) << *r;
    return r->substr(std::string("/data/out/").size());
}

TEST(NewFileName, PatternsAndCompanyNames) {
    struct Case {
        const char* pattern;
        const char* seller;
        std::string expected;
    };
    // A single word is cut to 12 bytes, otherwise the first two words to 6 bytes each: "Jan
    // Kowalski" gives jan_kowals. As ę takes two bytes, przedsiębio has 11 letters but 12 bytes.
    // Zaażółć fills five bytes with zaaż, and the sixth is half of ó, hence U+FFFD; Zażółć is cut
    // cleanly after zażó. A legal form is cut even from the end of a word, so MESA leaves me. When
    // nothing remains, the word seller is used.
    const Case cases[] = {
        {"seller-num", "ABC Sp. z o.o.", "abc-FV_12_2026.pdf"},
        {"yyyy-mm-seller-num", "ABC Sp. z o.o.", "2026-03-abc-FV_12_2026.pdf"},
        {"seller-num", "Jan Kowalski Usługi Budowlane", "jan_kowals-FV_12_2026.pdf"},
        {"seller-num", "PRZEDSIĘBIORSTWO", "przedsiębio-FV_12_2026.pdf"},
        {"seller-num", "S.A.", "seller-FV_12_2026.pdf"},
        {"seller-num", "", "seller-FV_12_2026.pdf"},
        {"seller-num", "MESA", "me-FV_12_2026.pdf"},
        {"seller-num", "XYZ Spółka Jawna", "xyz-FV_12_2026.pdf"},
        {"seller-num", "Kowalski spółka komandytowo-akcyjna", "kowalski-FV_12_2026.pdf"},
        {"yyyy-mm-ksefnum", "any", "2026-03-" + kKsef + ".pdf"},
        {"ksefnum", "any", kKsef + ".pdf"},
        // Polish capitals lower-case before the legal form is matched.
        {"seller-num", "ŁÓDZKIE ZAKŁADY SPÓŁKA AKCYJNA", "łódz_zakła-FV_12_2026.pdf"},
        {"seller-num", "Żabka Polska Sp. z o.o.", "żabka_polska-FV_12_2026.pdf"},
        // Legal forms with and without punctuation, and without a word boundary.
        {"seller-num", "Kwiat sp.k.", "kwiat-FV_12_2026.pdf"},
        {"seller-num", "Kwiat Sp. K.", "kwiat-FV_12_2026.pdf"},
        {"seller-num", "Kwiat-SA", "kwiat-FV_12_2026.pdf"},
        {"seller-num", "Mimosa", "mimo-FV_12_2026.pdf"},
        {"seller-num", "Alfa Prosta Spółka Akcyjna", "alfa-FV_12_2026.pdf"},
        {"seller-num", "Beta spółka z ograniczoną odpowiedzialnoscią", "beta-FV_12_2026.pdf"},
        // "spółka komandytowa" (entry 5) is cut before the longer entry 21 is tried.
        {"seller-num", "Gamma spółka z ograniczona odpowiedzialnoscią spółka komandytowa", "gamma_spół-FV_12_2026.pdf"},
        // Cuts inside a two-byte letter leave an incomplete sequence that becomes U+FFFD.
        {"seller-num", "Zażółć Gęślą", "zażó_gęśl-FV_12_2026.pdf"},
        {"seller-num", "Zaażółć Gęęślą", "zaaż\xEF\xBF\xBD_gęę\xEF\xBF\xBD-FV_12_2026.pdf"},
        {"seller-num", "Przedsiębiorstwoąą", "przedsiębio-FV_12_2026.pdf"},
        {"seller-num", "ABCDEFGHIJKĄ", "abcdefghijk\xEF\xBF\xBD-FV_12_2026.pdf"},
        // Names of punctuation only fall back to the word.
        {"seller-num", "?!*** ---", "seller-FV_12_2026.pdf"},
        {"seller-num", "12 345", "12_345-FV_12_2026.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameFor(c.pattern, record(c.seller)), c.expected) << c.seller;
}

TEST(NewFileName, BuyerPatternsUseTheBuyer) {
    // The second word is cut to its first 6 bytes, handlo, once the legal form is gone.
    EXPECT_EQ(nameFor("buyer-num", record("Sprzedawca", "Firma Handlowa Sp. j.")), "firma_handlo-FV_12_2026.pdf");
    EXPECT_EQ(nameFor("yyyy-mm-buyer-num", record("Sprzedawca", "")), "2026-03-buyer-FV_12_2026.pdf");
}

TEST(NewFileName, InvoiceNumbersAreSanitised) {
    struct Case {
        const char* number;
        const char* expected;
    };
    // Each reserved character or white space becomes its own underscore. The slashes of ../../etc
    // go the same way, so a number adds no directory level. The dot of "12." stays because the
    // extension follows it, and an empty number leaves just the dash.
    const Case cases[] = {
        {"12.", "abc-12..xml"},           {"A<B>C:D\"E|F?G*H\\I", "abc-A_B_C_D_E_F_G_H_I.xml"},
        {"a b\tc", "abc-a_b_c.xml"},      {"", "abc-.xml"},
        {"\xFF", "abc-\xEF\xBF\xBD.xml"}, {"../../etc", "abc-.._.._etc.xml"},
    };
    for (const Case& c : cases) {
        Invoice inv = record("ABC");
        inv.InvoiceNumber = c.number;
        EXPECT_EQ(nameFor("seller-num", inv, "xml"), c.expected) << c.number;
    }
}

TEST(NewFileName, ALongInvoiceNumberIsCutToOneFileName) {
    const std::string a = "\u0105";  // two bytes
    auto letters = [&](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += a;
        return out;
    };
    struct Case {
        const char* name;
        std::string number, expected;  // "abc-" + number + ".xml" before the cut
    };
    // The prefix abc- and the extension take 8 of the 255 bytes, which leaves 247 for the number.
    // F and 123 two-byte letters fill exactly 247, so the 124th letter is dropped whole. In the
    // last case 246 underscores leave room for the X alone; the extension is never cut.
    const Case cases[] = {
        {"at the limit", std::string(247, '7'), "abc-" + std::string(247, '7') + ".xml"},
        {"one over", std::string(248, '7'), "abc-" + std::string(247, '7') + ".xml"},
        {"253 characters", std::string(253, '7'), "abc-" + std::string(247, '7') + ".xml"},
        {"a Polish letter at the cut", "F" + letters(124), "abc-F" + letters(123) + ".xml"},
        {"sanitised before the cut", std::string(246, '/') + "Xyz", "abc-" + std::string(246, '_') + "X.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice inv = record("ABC");
        inv.InvoiceNumber = c.number;
        const std::string name = nameFor("seller-num", inv, "xml");
        EXPECT_EQ(name, c.expected);
        // size() counts bytes, as the limit does; a count of letters would let Polish names grow
        // too long.
        EXPECT_LE(name.size(), 255u);
    }
}

TEST(NewFileName, KsefnumKeepsTheXmlPath) {
    const std::string xml = "/data/out/" + kKsef + ".xml";
    // The seller plays no part in this pattern, and the directory is taken over as given:
    // absolute, relative or none at all, without a ./ put in front.
    EXPECT_EQ(*newFileName(pattern("ksefnum"), "xml", xml, record("x")), xml);
    EXPECT_EQ(*newFileName(pattern("ksefnum"), "html", "out/" + kKsef + ".xml", record("x")), "out/" + kKsef + ".html");
    EXPECT_EQ(*newFileName(pattern("ksefnum"), "pdf", kKsef + ".xml", record("x")), kKsef + ".pdf");
}

TEST(NewFileName, IssueDateMustBeAValidDate) {
    // The first five dates have the wrong shape: order, missing zeros, a time, a leading space,
    // nothing. The others look right but are not in the calendar, such as 29 February 2025, which
    // is no leap year.
    for (const char* date : {"05.03.2026", "2026-3-5", "2026-03-05T00:00:00Z", " 2026-03-05", "", "2026-02-30",
                             "2026-13-01", "2026-00-10", "2025-02-29", "2026-04-31", "2026-03-00"}) {
        // Two of these patterns do not use the date, yet they must fail in the same way.
        for (const char* word : {"ksefnum", "yyyy-mm-ksefnum", "seller-num", "buyer-num"}) {
            Invoice inv = record("ABC");
            inv.IssueDate = date;
            auto r = newFileName(pattern(word), "xml", "/o/x.xml", inv);
            ASSERT_FALSE(r.has_value()) << date << " " << word;
            // Only the start of the message is fixed; the reason after the colon is left open.
            EXPECT_TRUE(r.error().message().starts_with("parsing issue date \"" + std::string(date) + "\": "))
                << r.error().message();
        }
    }
    Invoice leap = record("ABC");
    leap.IssueDate = "2024-02-29";
    EXPECT_EQ(nameFor("yyyy-mm-ksefnum", leap, "xml"), "2024-02-" + kKsef + ".xml");
    // The year keeps its leading zeros, so the name starts with four digits.
    leap.IssueDate = "0099-12-31";
    EXPECT_EQ(nameFor("yyyy-mm-ksefnum", leap, "xml"), "0099-12-" + kKsef + ".xml");
}

TEST(ShortCompany, FallbackAndLimits) {
    EXPECT_EQ(shortCompany("seller", ""), "seller");
    EXPECT_EQ(shortCompany("buyer", "Sp. z o.o."), "buyer");
    EXPECT_EQ(shortCompany("buyer", "Oneword"), "oneword");
    EXPECT_EQ(shortCompany("buyer", "Averyveryverylongword"), "averyveryver");
    EXPECT_EQ(shortCompany("buyer", "Alpha Beta Gamma"), "alpha_beta");
    // Invalid bytes count as separators, so no word is left and the first argument is returned.
    EXPECT_EQ(shortCompany("buyer", "\xFF\xFE"), "buyer");
}

TEST(ShortFromWords, CutsAndJoins) {
    EXPECT_EQ(shortFromWords({}, 6, 2), "");
    EXPECT_EQ(shortFromWords({"abcdefgh"}, 6, 2), "abcdef");
    // The numbers are the bytes kept of each word and the most words used: cdefghij is cut to
    // cdefgh, and kl is one word too many.
    EXPECT_EQ(shortFromWords({"ab", "cdefghij", "kl"}, 6, 2), "ab_cdefgh");
    EXPECT_EQ(shortFromWords({"ab", "cd", "ef"}, 1, 3), "a_c_e");
}

TEST(CleanSeparators, KeepsLettersAndDigits) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A run of other characters becomes one space, and none is left at either end; case is kept.
    // Digits of other scripts stay, but the superscript two is no decimal digit and separates. The
    // literal with \xFF is split because the b after it would be read as part of the hex escape.
    const Case cases[] = {
        {"ABC Sp. z o.o.", "ABC Sp z o o"},
        {"  --a--b--  ", "a b"},
        {"spółka komandytowo-akcyjna", "spółka komandytowo akcyjna"},
        {"x\t\n\u00A0y", "x y"},
        {"αβγ·δ", "αβγ δ"},
        {"٣٤ ١", "٣٤ ١"},
        {"a²b", "a b"},
        {"a\xFF"
         "b",
         "a b"},
        {"!!!", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanSeparators(c.in), c.out) << c.in;
}

TEST(SanitizeFileName, ReplacesReservedAndTrims) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a b", "a_b"},
        {"\"*/:<>?\\|", "_________"},
        {std::string("a\0b", 3), "a_b"},
        {"a\x1F\x7F"
         "b",
         "a__b"},
        {"a\u0085\u009Fb", "a__b"},
        {"Łódź-ąę.pdf", "Łódź-ąę.pdf"},
        {"\u00A0name\u3000", "name"},
        {"name...", "name"},
        {"name.\u00A0.", "name.\u00A0"},
        {"\u2003.\u2003", "file"},
        {"\u2003a.\u2003", "a"},
        {"...", "file"},
        {"", "file"},
        {"\u3000\u3000", "file"},
        {" ", "_"},
        {"a\xC3", "a\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizeFileName(c.in), c.out) << c.in;
}

TEST(LegalFormSuffixes, TableLetterForLetter) {
    // Must stop the test on failure, since the checks below read up to index 21.
    ASSERT_EQ(legalFormSuffixes.size(), 22u);
    // Both order and spelling are fixed, since an earlier entry is tried first. If only the last
    // two words of "Alfa Prosta Spółka Akcyjna" were cut, the name would be alfa_prosta and not
    // alfa. Entries 19 and 21 lack some Polish accents and must keep that spelling to match names
    // written the same way.
    EXPECT_EQ(legalFormSuffixes[0], "prosta spółka akcyjna");
    EXPECT_EQ(legalFormSuffixes[5], "spółka komandytowo-akcyjna");
    EXPECT_EQ(legalFormSuffixes[10], "sa");
    EXPECT_EQ(legalFormSuffixes[17], "sp z o o");
    EXPECT_EQ(legalFormSuffixes[19], "spółka z ograniczoną odpowiedzialnoscią");
    EXPECT_EQ(legalFormSuffixes[21], "spółka z ograniczona odpowiedzialnoscią spółka komandytowo-akcyjna");
}

}  // namespace
