// A metadata row of the service turned into the program's metadata record.
#include <gtest/gtest.h>

#include <string>

#include "cli/jobs/metadata_conversion.hpp"
#include "client/model_ksef_invoice_metadata.hpp"
#include "output/metadata.hpp"

namespace cli {
namespace {

// Follows one invoice from the service's JSON into the program's own record and on to its JSON
// output. sampleRow() goes through the real parser, so both tests depend on parsing as well as on
// toInvoice. The first test compares the whole record, the second looks for pieces of the text
// written from it. The row deliberately contains an address and an unknown key, which must neither
// stop the parsing nor reach the output.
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
    // Fields not set here must come out of the conversion with their default values, since the
    // whole records are compared.
    output::Invoice expected;
    expected.IssueDate = "2025-03-03";
    // Times get exactly six fraction digits, and Z turns into +00:00.
    expected.PermanentStorageDate = "2025-03-04T09:11:13.000000+00:00";
    // The seventh digit is cut off, not rounded: .3456789 gives .345678, where rounding would give
    // .345679. The offset stays as it was sent.
    expected.AcquisitionDate = "2025-03-04T10:11:12.345678+01:00";
    expected.KsefNumber = "5265877635-20250304-0100001AF629-AF";
    expected.InvoiceNumber = "FV/1/2025";
    expected.Seller = {"5265877635", "ABC Sp. z o.o."};
    // The buyer's identifier is a pair whose second part takes the service's value whole, with its
    // country prefix. The seller's is a single text.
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
    // The row names VAT before gross, the output gross before VAT. Three different amounts make a
    // swap visible.
    EXPECT_NE(text->find("\"netAmount\": 100.5,\n      \"grossAmount\": 123.62,\n      \"vatAmount\": 23.12,"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("\"thirdSubjects\": []"), std::string::npos) << *text;
    // The row has no such date, yet the key is written with an empty text and not left out.
    EXPECT_NE(text->find("\"invoicingDate\": \"\","), std::string::npos) << *text;
    EXPECT_EQ(text->find("ul. D"), std::string::npos) << "addresses are dropped";
    EXPECT_EQ(text->find("regon"), std::string::npos) << "unknown keys are dropped";
}

}  // namespace
}  // namespace cli
