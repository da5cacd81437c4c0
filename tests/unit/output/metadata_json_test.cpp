/*
 * Checks the conversion between invoice metadata and its JSON text in both directions. fullInvoice
 * and kFullJson are the same record as a value and as text, and the writing and reading tests both
 * rest on that pair. The writer is held to exact bytes, while the reader accepts absent, null and
 * unknown members but names the place and kind of a wrong value. The last test goes round twice to
 * show that the text stays the same once written.
 */
#include "output/metadata.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "record/json_tree.hpp"
#include "util/json_writer.hpp"

namespace {

using output::Invoice;
using output::Metadata;
using output::metadataFromJson;
using output::metadataToJson;

// Sets every field, with values whose text form is easy to get wrong: characters that need
// escaping, a very large and a very small amount, and a sum that needs 17 digits. Any change here
// needs the same change in kFullJson.
Invoice fullInvoice() {
    Invoice inv;
    inv.IssueDate = "2026-03-05";
    inv.PermanentStorageDate = "2026-03-05T10:11:12.5+01:00";
    inv.InvoicingDate = "2026-03-05T10:00:00Z";
    inv.AcquisitionDate = "2026-03-05T10:00:01Z";
    inv.KsefNumber = "5265877635-20260305-0100A0B1C2D3-4E";
    inv.InvoiceNumber = "FV/12/2026";
    inv.Seller = {"5265877635", "A&B <Sp. z o.o.>"};
    inv.Buyer.Identifier = {"Nip", "1111111111"};
    inv.Buyer.Name = "Zakład \"Łąka\"\u2028x";
    inv.NetAmount = 1e21;
    inv.GrossAmount = 0.1 + 0.2;
    inv.VatAmount = 1e-7;
    inv.Currency = "PLN";
    inv.InvoicingMode = "Online";
    inv.InvoiceType = "VAT";
    inv.FormCode = {"FA (3)", "1-0E", "FA"};
    inv.IsSelfInvoicing = true;
    inv.HasAttachment = false;
    inv.InvoiceHash = "abc=";
    inv.ThirdSubjects.push_back({{"Nip", "2222222222"}, "Trzeci", 4});
    return inv;
}

const char* const kFullJson = R"JSON({
  "invoices": [
    {
      "issueDate": "2026-03-05",
      "permanentStorageDate": "2026-03-05T10:11:12.5+01:00",
      "invoicingDate": "2026-03-05T10:00:00Z",
      "acquisitionDate": "2026-03-05T10:00:01Z",
      "ksefNumber": "5265877635-20260305-0100A0B1C2D3-4E",
      "invoiceNumber": "FV/12/2026",
      "seller": {
        "nip": "5265877635",
        "name": "A\u0026B \u003cSp. z o.o.\u003e"
      },
      "buyer": {
        "identifier": {
          "type": "Nip",
          "value": "1111111111"
        },
        "name": "Zakład \"Łąka\"\u2028x"
      },
      "netAmount": 1e+21,
      "grossAmount": 0.30000000000000004,
      "vatAmount": 1e-7,
      "currency": "PLN",
      "invoicingMode": "Online",
      "invoiceType": "VAT",
      "formCode": {
        "systemCode": "FA (3)",
        "schemaVersion": "1-0E",
        "value": "FA"
      },
      "isSelfInvoicing": true,
      "hasAttachment": false,
      "invoiceHash": "abc=",
      "thirdSubjects": [
        {
          "identifier": {
            "type": "Nip",
            "value": "2222222222"
          },
          "name": "Trzeci",
          "role": 4
        }
      ]
    }
  ]
})JSON";

TEST(MetadataJson, WritesEveryFieldInOrder) {
    auto text = metadataToJson(Metadata{{fullInvoice()}});
    ASSERT_TRUE(text.has_value()) << text.error().message();
    EXPECT_EQ(*text, kFullJson);
}

TEST(MetadataJson, LayoutMatchesTheGeneralJsonWriter) {
    // The same tree written by the general indented writer gives the same bytes.
    Invoice second = fullInvoice();
    // Gives a record with an empty list next to one with a filled list, so the separators between
    // both kinds are covered.
    second.ThirdSubjects.clear();
    // A control character, a tab, a backslash and an ampersand test the escaping against the
    // general writer.
    second.Seller.Name = "\x01\t\\ &amp;";
    for (const Metadata& m : {Metadata{}, Metadata{{Invoice{}}}, Metadata{{fullInvoice(), second, Invoice{}}}}) {
        auto text = metadataToJson(m);
        ASSERT_TRUE(text.has_value());
        // ordered_json keeps the members in the order of the text. The ordinary json type would
        // sort the keys, and the comparison would fail.
        auto general = record::writeJson(nlohmann::ordered_json::parse(*text), util::JsonLayout{2});
        ASSERT_TRUE(general.has_value());
        EXPECT_EQ(*text, *general);
    }
}

// No field is left out for being empty: strings are written as "", amounts as 0, flags as false
// and the list as [].
TEST(MetadataJson, EmptyRecordWritesEmptyValuesAndEmptyList) {
    auto text = metadataToJson(Metadata{{Invoice{}}});
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\n      \"thirdSubjects\": []\n    }\n  ]\n}"), std::string::npos) << *text;
    EXPECT_NE(text->find("\"netAmount\": 0,\n"), std::string::npos);
    EXPECT_NE(text->find("\"issueDate\": \"\",\n"), std::string::npos);
    EXPECT_NE(text->find("\"isSelfInvoicing\": false,\n"), std::string::npos);
    EXPECT_EQ(*metadataToJson(Metadata{}), "{\n  \"invoices\": []\n}");
}

TEST(MetadataJson, InvalidUtf8IsWrittenAsReplacement) {
    Invoice inv;
    // The byte FF can never occur in UTF-8. It becomes one escaped replacement character and the
    // rest of the name is kept, so writing does not fail.
    inv.Seller.Name = "a\xFFz";
    auto text = metadataToJson(Metadata{{inv}});
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\"name\": \"a\\ufffdz\""), std::string::npos);
}

TEST(MetadataJson, ReadsBackWhatItWrites) {
    auto read = metadataFromJson(kFullJson);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    // Amounts are compared exactly. This holds because the digits written are enough to give the
    // same double again.
    EXPECT_EQ(*read, Metadata{{fullInvoice()}});
}

TEST(MetadataJson, LenientReading) {
    struct Case {
        const char* json;
        Metadata expected;
    };
    Invoice named;
    named.KsefNumber = "K1";
    Invoice nested;
    nested.Seller.Name = "S";
    nested.ThirdSubjects.push_back({{"", "v"}, "", -7});
    Invoice integerAmount;
    integerAmount.GrossAmount = 12;
    // Absent and null members keep their default value, and unknown ones are skipped at any level.
    // Names must match in case, so "Invoices" counts as unknown and gives an empty list. An
    // integer is accepted for an amount: 12 reads as 12.0.
    const Case cases[] = {
        {"{}", Metadata{}},
        {"null", Metadata{}},
        {R"({"invoices": null})", Metadata{}},
        {R"({"invoices": []})", Metadata{}},
        {R"({"other": [1, 2], "invoices": [{"ksefNumber": "K1", "unknown": {"x": 1}}]})", Metadata{{named}}},
        {R"({"invoices": [{"ksefNumber": "K1", "seller": null, "thirdSubjects": null, "netAmount": null}]})",
         Metadata{{named}}},
        {R"({"invoices": [{"seller": {"name": "S", "extra": true},
            "thirdSubjects": [{"identifier": {"value": "v"}, "role": -7}]}]})",
         Metadata{{nested}}},
        {R"({"invoices": [{"grossAmount": 12}]})", Metadata{{integerAmount}}},
        {R"({"Invoices": [{"ksefNumber": "K1"}]})", Metadata{}},
    };
    for (const Case& c : cases) {
        auto read = metadataFromJson(c.json);
        ASSERT_TRUE(read.has_value()) << c.json << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.json;
    }
}

TEST(MetadataJson, WrongKindsFail) {
    struct Case {
        const char* json;
        const char* message;
    };
    // The path counts list entries from 0, so the bad role in the second invoice is invoices[1].
    // 3000000000 is a whole number but above the int32 maximum of 2147483647, so it is refused and
    // not wrapped. The message quotes a number's value, but for strings, lists and objects gives
    // only the kind. At the top level there is no path, and the field is called metadata.
    const Case cases[] = {
        {R"({"invoices": [{"thirdSubjects": [{"role": 1.5}]}]})",
         "json: cannot unmarshal number 1.5 into field invoices[0].thirdSubjects[0].role of type int32"},
        {R"({"invoices": [{}, {"thirdSubjects": [{"role": 3000000000}]}]})",
         "json: cannot unmarshal number 3000000000 into field invoices[1].thirdSubjects[0].role of type int32"},
        {R"({"invoices": [{"netAmount": "12.5"}]})",
         "json: cannot unmarshal string into field invoices[0].netAmount of type float64"},
        {R"({"invoices": [{"ksefNumber": 5}]})",
         "json: cannot unmarshal number 5 into field invoices[0].ksefNumber of type string"},
        {R"({"invoices": [{"isSelfInvoicing": "true"}]})",
         "json: cannot unmarshal string into field invoices[0].isSelfInvoicing of type bool"},
        {R"({"invoices": {}})", "json: cannot unmarshal object into field invoices of type list"},
        {R"({"invoices": [{"seller": []}]})",
         "json: cannot unmarshal array into field invoices[0].seller of type object"},
        {R"([])", "json: cannot unmarshal array into field metadata of type object"},
    };
    for (const Case& c : cases) {
        auto read = metadataFromJson(c.json);
        ASSERT_FALSE(read.has_value()) << c.json;
        EXPECT_EQ(read.error().message(), c.message);
    }
}

TEST(MetadataJson, MalformedTextFailsWithoutCrashing) {
    // The 100000 open brackets must end in an ordinary parse error and not exhaust the stack.
    // Invalid UTF-8 is refused when reading, although the writer replaces it.
    for (const std::string& text : {std::string(""), std::string("{"), std::string("{\"invoices\": [}"),
                                    std::string(100000, '['), std::string("{\"invoices\": \"\xFF\"}")}) {
        auto read = metadataFromJson(text);
        ASSERT_FALSE(read.has_value()) << text.substr(0, 40);
        EXPECT_TRUE(read.error().message().starts_with("[json.exception.parse_error")) << read.error().message();
    }
}

}  // namespace

namespace {

// The parser reads "-0" as the integer 0: a negative zero kept from "-0.0" would be written
// "-0" and read back as another number, so every zero reads as the one zero.
TEST(MetadataJson, EverySpellingOfZeroReadsAsTheZeroThatWritesBackTheSame) {
    for (const std::string zero : {"0", "-0", "0.0", "-0.0", "-0e20", "0e-5"}) {
        const auto read = metadataFromJson(R"({"invoices":[{"netAmount":)" + zero + "}]}");
        ASSERT_TRUE(read) << zero;
        const auto written = metadataToJson(*read);
        ASSERT_TRUE(written) << zero;
        // The comma belongs to the search: together with the text before it, it rules out "-0" as
        // well as "0.0".
        EXPECT_NE(written->find("\"netAmount\": 0,"), std::string::npos) << zero << ": " << *written;
        const auto again = metadataFromJson(*written);
        ASSERT_TRUE(again) << zero;
        // Reading the written text and writing it once more must change nothing, so repeated saves
        // leave the file stable.
        EXPECT_EQ(metadataToJson(*again).value(), *written) << zero;
    }
}

}  // namespace
