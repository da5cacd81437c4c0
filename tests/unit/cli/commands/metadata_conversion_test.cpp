// A metadata row of the service turned into the program's metadata record.
#include <gtest/gtest.h>

#include <string>

#include "cli/commands/metadata_conversion.hpp"
#include "cli/output/metadata.hpp"
#include "client/model_ksef_invoice_metadata.hpp"
#include "util/timestamp.hpp"

namespace cli {
namespace {

// Parses a time for the tests below. A text that does not parse fails the test but yields a zero
// Timestamp, since a fatal ASSERT cannot be used in a function that returns a value.
util::Timestamp at(const std::string& rfc3339) {
    auto t = util::parseRfc3339(rfc3339);
    EXPECT_TRUE(t.has_value()) << rfc3339;
    return t.value_or(util::Timestamp{});
}

// The fraction is cut, not rounded: .9999999 gives .999999, so 23:59:59 on 31 December does not
// roll over into the next year. Shorter fractions are filled with zeros, .1 to .100000.
TEST(FormatMetadataTime, SixFractionDigitsCutAndANumericOffset) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Z, +00:00 and -00:00 all come out as +00:00, while -00:30 keeps its sign although its hour
    // is zero. The year 0999 keeps its leading zero.
    const Case cases[] = {
        {"2025-03-04T10:11:12.3456789+01:00", "2025-03-04T10:11:12.345678+01:00"},
        {"2025-01-31T23:00:00Z", "2025-01-31T23:00:00.000000+00:00"},
        {"2025-01-31T23:00:00+00:00", "2025-01-31T23:00:00.000000+00:00"},
        {"2025-01-31T23:00:00-00:00", "2025-01-31T23:00:00.000000+00:00"},
        {"2025-12-31T23:59:59.9999999+02:00", "2025-12-31T23:59:59.999999+02:00"},
        {"2025-06-01T00:00:00.000001-05:30", "2025-06-01T00:00:00.000001-05:30"},
        {"2025-06-01T00:00:00.0000009-00:30", "2025-06-01T00:00:00.000000-00:30"},
        {"2025-06-01T07:08:09.1+14:00", "2025-06-01T07:08:09.100000+14:00"},
        {"0999-02-03T04:05:06.05+01:00", "0999-02-03T04:05:06.050000+01:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatMetadataTime(at(c.in)), c.out) << c.in;
}

TEST(FormatMetadataTime, KeepsTheOffsetTheTimeCameWith) {
    // The same instant in two offsets keeps its own wall-clock time in each.
    EXPECT_EQ(formatMetadataTime(at("2025-03-30T00:30:00.5Z")), "2025-03-30T00:30:00.500000+00:00");
    // Clocks in Warsaw jump from 02:00 to 03:00 on this day, and there this instant reads
    // 01:30+01:00. A conversion through such a local zone would therefore show up as a different
    // text.
    EXPECT_EQ(formatMetadataTime(at("2025-03-30T02:30:00.5+02:00")), "2025-03-30T02:30:00.500000+02:00");
}

// Builds the row through the model's own UnmarshalJSON, so the tests below cover the path from
// JSON text to record. It has no invoicingDate, and it holds keys that must not reach the output.
client::KsefInvoiceMetadata sampleRow() {
    client::KsefInvoiceMetadata row;
    const auto st = row.UnmarshalJSON(R"({
        "invoiceType": "VAT", "invoiceNumber": "FV/1/2025", "ksefNumber": "5265877635-20250304-0100001AF629-AF",
        "issueDate": "2025-03-03",
        "seller": {"identifier": "5265877635", "name": "ABC Sp. z o.o.", "address": "ul. Długa 1", "regon": "x"},
        "buyer": {"identifier": "PL1234567890", "name": "Łąka \"S.A.\"", "address": "ul. Krótka 2"},
        "currency": "EUR", "netAmount": 100.5, "vatAmount": 23.12, "grossAmount": 123.62,
        "acquisitionDate": "2025-03-04T10:11:12.3456789+01:00",
        "permanentStorageDate": "2025-03-04T09:11:13Z",
        "invoicingMode": "online", "hashOfCorrectedInvoice": "abc"})");
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message());
    return row;
}

TEST(ToInvoice, FollowsTheConversionTable) {
    output::Invoice expected;
    expected.IssueDate = "2025-03-03";
    expected.PermanentStorageDate = "2025-03-04T09:11:13.000000+00:00";
    expected.AcquisitionDate = "2025-03-04T10:11:12.345678+01:00";
    expected.KsefNumber = "5265877635-20250304-0100001AF629-AF";
    expected.InvoiceNumber = "FV/1/2025";
    expected.Seller = {"5265877635", "ABC Sp. z o.o."};
    // The row gives the buyer's identifier as one plain string. It lands in the second part, and
    // the first stays empty.
    expected.Buyer.Identifier = {"", "PL1234567890"};
    expected.Buyer.Name = "Łąka \"S.A.\"";
    expected.NetAmount = 100.5;
    expected.GrossAmount = 123.62;
    expected.VatAmount = 23.12;
    expected.Currency = "EUR";
    expected.InvoicingMode = "online";
    expected.InvoiceType = "VAT";
    EXPECT_EQ(toInvoice(sampleRow()), expected);
}

TEST(ToInvoice, AmountsGoToTheirNamesakesAndTheJsonFormHasAnEmptyThirdSubjectsList) {
    const auto invoice = toInvoice(sampleRow());
    auto text = output::metadataToJson(std::vector<output::Invoice>{invoice});
    ASSERT_TRUE(text.has_value());
    // The three amounts differ, so a swap of gross and VAT would be caught. The needle spans three
    // lines and thus also fixes their order, which is net, gross, VAT here but net, VAT, gross in
    // the row.
    EXPECT_NE(text->find("\"netAmount\": 100.5,\n      \"grossAmount\": 123.62,\n      \"vatAmount\": 23.12,"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("\"thirdSubjects\": []"), std::string::npos) << *text;
    // The row lacks this date, yet the key is still written, with an empty string.
    EXPECT_NE(text->find("\"invoicingDate\": \"\","), std::string::npos) << *text;
    // The needle stops before the "ł" of the seller's street, so it would match whether that
    // letter were written raw or escaped.
    EXPECT_EQ(text->find("ul. D"), std::string::npos) << "addresses are dropped";
    EXPECT_EQ(text->find("regon"), std::string::npos) << "unknown keys are dropped";
}

}  // namespace
}  // namespace cli
