/*
 * Checks how an invoice's number is read from its XML file and how a metadata file becomes an
 * index by KSeF number. The XML tests write their bytes to a new file in a temporary folder and
 * hand its path to getNumberFromXML, which gives the text of P_2 or an error. Errors in opening or
 * parsing quote that path, so the tests that compare them keep it, and the others go through
 * number(). The metadata tests do the same with JSON files and loadMetadata.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/file_naming.hpp"
#include "output/invoice_xml.hpp"
#include "temp_dir.hpp"

namespace {

using output::getNumberFromXML;
using output::loadMetadata;
using output_test::TempDir;

// inner inside depth elements.
std::string nested(int depth, const std::string& inner) {
    // The opening and closing tags are equal in number, so the result is well-formed whenever
    // inner is, and depth is the only thing a parser can object to.
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    xml += inner;
    for (int i = 0; i < depth; ++i) xml += "</a>";
    return xml;
}

class InvoiceXml : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // folder and with file numbers from 1.
    TempDir tmp;
    // Returns the path since the parser's errors contain it. A failed write is reported with
    // EXPECT, as ASSERT cannot be used in a function that returns a value.
    std::string write(const std::string& bytes) {
        const std::string path = tmp / ("invoice" + std::to_string(++count_) + ".xml");
        EXPECT_TRUE(util::writeFile(path, bytes).has_value());
        return path;
    }
    util::Result<std::string> number(const std::string& bytes) { return getNumberFromXML(write(bytes)); }

private:
    int count_ = 0;
};

TEST_F(InvoiceXml, FindsP2) {
    struct Case {
        const char* name;
        std::string xml;
        std::string expected;
    };
    // The first P_2 in document order wins, however deep it lies, and its text is gathered from
    // all its descendants without comments and processing instructions: "A", the CDATA "<B&C>",
    // the child's "D", "&" and "E" give "A<B&C>D&E". An inner P_2 does not end the outer one,
    // hence "abc". A prefix is accepted only when it is declared. The two single-byte encodings
    // spell "ź" as 0x9F and as 0xBC, yet both have to come out as the same UTF-8.
    const Case cases[] = {
        {"Plain", "<Faktura><Fa><P_2>FV/1/2026</P_2></Fa></Faktura>", "FV/1/2026"},
        {"DefaultNamespace",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Faktura xmlns=\"http://crd.gov.pl/wzor/2023/06/29/12648/\"><Fa><P_2>FV/2</P_2></Fa></Faktura>",
         "FV/2"},
        {"Prefixed", "<tns:Faktura xmlns:tns=\"urn:x\"><tns:Fa><tns:P_2>FV/3</tns:P_2></tns:Fa></tns:Faktura>", "FV/3"},
        {"FirstOfSeveral", "<F><A><P_2>first</P_2></A><P_2>second</P_2></F>", "first"},
        {"DocumentOrderNotDepth", "<F><A><B><P_2>deep</P_2></B></A><P_2>shallow</P_2></F>", "deep"},
        {"BlanksKept", "<F><P_2>  FV 7 \n</P_2></F>", "  FV 7 \n"},
        {"CdataAndCommentsAndChildren", "<F><P_2>A<!-- not this --><![CDATA[<B&C>]]><x>D</x>&amp;E<?pi no?></P_2></F>",
         "A<B&C>D&E"},
        {"NestedElements", "<F><P_2>a<x>b<y>c</y>d</x>e</P_2>f</F>", "abcde"},
        {"P2InsideP2", "<F><P_2>a<P_2>b</P_2>c</P_2><P_2>z</P_2></F>", "abc"},
        {"UnboundPrefixIsNotP2", "<F><b:P_2>no</b:P_2><P_2>yes</P_2></F>", "yes"},
        {"CharacterReferences", "<F><P_2>&#65;&#x142;&#x1F600;&#10;&lt;</P_2></F>", "Ał😀\n<"},
        {"Empty", "<F><P_2/></F>", ""},
        {"InternalEntity",
         "<!DOCTYPE F [<!ENTITY co \"Co<!-- c -->mp\"><!ENTITY nr \"&co;/1\">]><F><P_2>&nr;-&co;</P_2></F>",
         "Comp/1-Comp"},
        {"DoctypeWithoutEntities", "<!DOCTYPE F><!-- c --><F><P_2>d<!-- c -->t</P_2></F>", "dt"},
        {"OtherNamesIgnored", "<F><P_22>no</P_22><XP_2>no</XP_2><P_2>yes</P_2></F>", "yes"},
        {"Utf8Text", "<F><P_2>Łódź/ąę</P_2></F>", "Łódź/ąę"},
        {"Windows1250", "<?xml version=\"1.0\" encoding=\"windows-1250\"?><F><P_2>\xA3\xF3\x64\x9F \x9C\xB9</P_2></F>",
         "Łódź śą"},
        {"Iso88592", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><F><P_2>\xA3\xF3\x64\xBC \xB6\xB1</P_2></F>",
         "Łódź śą"},
        {"Utf8Bom", "\xEF\xBB\xBF<F><P_2>bom</P_2></F>", "bom"},
    };
    for (const Case& c : cases) {
        auto r = number(c.xml);
        // Stops here on an error, since *r below needs a value; the message shows the parser's
        // reason.
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
        EXPECT_EQ(*r, c.expected) << c.name;
    }
}

TEST_F(InvoiceXml, MissingP2) {
    // Neither a P_2 inside a comment nor an attribute of that name is the element. All these files
    // are well-formed enough to be read to the end, so the error is about the missing element and
    // not about parsing.
    for (const std::string_view xml :
         {"<F/>", "<F><P_1>x</P_1></F>", "<F><!-- <P_2>x</P_2> --></F>", "<F p_2=\"x\" P_2=\"y\"/>",
          "<F><b:P_2>x</b:P_2></F>", "<!DOCTYPE F><F><P_1>x</P_1></F>"}) {
        auto r = number(std::string(xml));
        ASSERT_FALSE(r.has_value()) << xml;
        EXPECT_EQ(r.error().message(), "P_2 element not found in XML");
    }
}

TEST_F(InvoiceXml, FileAndParseErrors) {
    const std::string missing = tmp / "missing.xml";
    auto none = getNumberFromXML(missing);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "open " + missing + ": no such file or directory");

    // An empty file, a wrong end tag, plain text and a long run of "<" all have to end in an
    // error. Only the beginning of the message is compared, as the rest depends on the input.
    for (const std::string& xml :
         {std::string(), std::string("<F><P_2>x</F>"), std::string("not xml"), std::string(20000, '<')}) {
        const std::string path = write(xml);
        auto r = getNumberFromXML(path);
        ASSERT_FALSE(r.has_value()) << xml.substr(0, 30);
        EXPECT_TRUE(r.error().message().starts_with("parse XML " + path + ": ")) << r.error().message();
    }
}

// The whole file is read, also past P_2, and libxml2's own message tells what is wrong where.
TEST_F(InvoiceXml, ParseErrorsNameLineAndCause) {
    struct Case {
        const char* name;
        std::string xml;
        std::string cause;
    };
    // In most rows P_2 is already complete when the fault comes, so a reader that stopped at P_2
    // would return "x" and fail the test. The 300 levels of the last row exceed libxml2's limit of
    // 256. The causes are libxml2's own wording, which another version of the library may change.
    const Case cases[] = {
        {"ExtraAfterRoot", "<F><P_2>x</P_2></F><G/>", "line 1: Extra content at the end of the document"},
        {"UnclosedAfterP2", "<F>\n<P_2>x</P_2>\n<bad></F>", "line 3: Premature end of data in tag F line 1"},
        {"AttributeTwiceAfterP2", "<F><P_2>x</P_2>\n<x y=\"1\" y=\"2\"/></F>", "line 2: Attribute y redefined"},
        {"CommentQuoted", "<F><P_2>x</P_2><!-- a -- b --></F>", "line 1: Double hyphen within comment: <!-- a"},
        {"UndeclaredEntity", "<F><P_2>a&e;b</P_2></F>", "line 1: Entity 'e' not defined"},
        {"UndeclaredEntityBesideDoctype", "<!DOCTYPE F [<!ENTITY e \"E\">]><F><P_2>a&e;b</P_2>\n<x>&u;</x></F>",
         "line 2: Entity 'u' not defined"},
        {"TooDeep", nested(300, "<P_2>x</P_2>"), "line 1: Excessive depth in document: 256 use XML_PARSE_HUGE option"},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.xml);
        auto r = getNumberFromXML(path);
        ASSERT_FALSE(r.has_value()) << c.name << ": " << *r;
        EXPECT_EQ(r.error().message(), "parse XML " + path + ": " + c.cause) << c.name;
    }
}

TEST_F(InvoiceXml, ExternalEntitiesAreNotLoaded) {
    const std::string secret = tmp / "secret.txt";
    // The file has to exist and be readable: otherwise a missing "SECRET" in the result would
    // prove nothing.
    ASSERT_TRUE(util::writeFile(secret, "SECRET").has_value());
    const std::string xml =
        "<?xml version=\"1.0\"?><!DOCTYPE F [<!ENTITY e SYSTEM \"file://" + secret + "\">]><F><P_2>n&e;</P_2></F>";
    auto r = number(xml);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The reference adds no text and is no error either, so just the "n" before it is left.
    EXPECT_EQ(*r, "n");
}

TEST_F(InvoiceXml, EntityExpansionBombDoesNotExplode) {
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE F [<!ENTITY a0 \"xxxxxxxxxxxxxxxx\">";
    // Each entity refers ten times to the one before it. With 16 characters in a0, a11 would grow
    // to 16 * 10^11, or 1.6 trillion characters, from a file of a few hundred bytes.
    for (int i = 1; i < 12; ++i) {
        xml += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) xml += "&a" + std::to_string(i - 1) + ";";
        xml += "\">";
    }
    xml += "]><F><P_2>&a11;</P_2></F>";
    auto r = number(xml);
    // The parser has to give up with an error; a shortened or empty number would not do.
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().message().starts_with("parse XML ")) << r.error().message();
}

TEST(LoadMetadata, IndexByKsefNumberLaterWins) {
    TempDir tmp;
    const std::string path = tmp / "_metadata.json";
    // Three entries share two numbers: the second K1 replaces the first, so the index has size 2.
    // The unknown member "extra" is passed over.
    ASSERT_TRUE(util::writeFile(path, R"({"invoices": [
        {"ksefNumber": "K1", "invoiceNumber": "first"},
        {"ksefNumber": "K2", "invoiceNumber": "other", "seller": {"name": "S"}},
        {"ksefNumber": "K1", "invoiceNumber": "second"}], "extra": 1})")
                    .has_value());
    auto index = loadMetadata(path);
    ASSERT_TRUE(index.has_value()) << index.error().message();
    // ASSERT guards the lookups below, as at() throws for a key that is not there.
    ASSERT_EQ(index->size(), 2u);
    EXPECT_EQ(index->at("K1").InvoiceNumber, "second");
    EXPECT_EQ(index->at("K2").Seller.Name, "S");
}

TEST(LoadMetadata, Failures) {
    TempDir tmp;
    auto missing = loadMetadata(tmp / "_metadata.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "open " + (tmp / "_metadata.json") + ": no such file or directory");

    // The outer role 1 is a valid integer, so the fault is the nested 1.5, and the message has to
    // lead to it with the index at each array level.
    ASSERT_TRUE(util::writeFile(tmp / "bad.json", R"({"invoices": [{"role": 1, "thirdSubjects": [{"role": 1.5}]}]})")
                    .has_value());
    auto wrong = loadMetadata(tmp / "bad.json");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().message(),
              "json: cannot unmarshal number 1.5 into field invoices[0].thirdSubjects[0].role of type int32");

    // The text breaks off inside a string; no partial index may come back.
    ASSERT_TRUE(util::writeFile(tmp / "cut.json", R"({"invoices": [{"ksefNumber": "K)").has_value());
    EXPECT_FALSE(loadMetadata(tmp / "cut.json").has_value());

    // An object without "invoices" is a success with an empty index, unlike a missing file, which
    // is an error.
    ASSERT_TRUE(util::writeFile(tmp / "empty.json", "{}").has_value());
    auto empty = loadMetadata(tmp / "empty.json");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

}  // namespace
