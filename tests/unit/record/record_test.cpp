// The rules every wire record follows when it is read and written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/model_box_download_invoices_request.hpp"
#include "client/model_box_upload_batch_request.hpp"
#include "client/model_box_upload_batch_status_response.hpp"
#include "client/model_box_upload_invoice_response.hpp"
#include "client/model_box_upload_invoice_status_response.hpp"
#include "client/model_error_result.hpp"
#include "client/model_ksef_contractor.hpp"
#include "client/model_ksef_invoice_metadata.hpp"
#include "client/model_ksef_invoice_metadata_request.hpp"
#include "client/model_ksef_invoice_metadata_response.hpp"
#include "client/model_status_info.hpp"
#include "record/is_nil.hpp"
#include "record/record.hpp"
#include "util/timestamp.hpp"

namespace {

using namespace client;
using record::IsNil;

// Reads text as R and writes it back; "ERR:" + the error text when reading fails.
template <class R>
std::string roundTrip(const std::string& text) {
    R r;
    // The early return means that only a record read without error is written back.
    if (auto st = r.UnmarshalJSON(text); !st) return "ERR:" + st.error().message();
    auto out = r.MarshalJSON();
    // A failed write gets a prefix of its own, so it cannot pass for a read error in the checks on
    // "ERR:".
    return out ? *out : "WRITE ERR:" + out.error().message();
}

TEST(RecordRead, RequiredKeysAreCheckedInTableOrder) {
    struct Case {
        std::string text;
        std::string error;
    };
    // null reads like an object without keys, so it fails at the first required key and not for
    // its kind. An unknown key does not help either.
    const std::vector<Case> cases = {
        {"{}", "ERR:no value given for required property result"},
        {"null", "ERR:no value given for required property result"},
        {R"({"other":1})", "ERR:no value given for required property result"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip<BoxUploadInvoiceResponse>(c.text), c.error) << c.text;

    // "ksefNumber" comes before "currency" in the table.
    EXPECT_EQ(
        roundTrip<KsefInvoiceMetadata>(R"({"invoiceType":"VAT","invoiceNumber":"1","issueDate":"x","seller":{},)"
                                       R"("buyer":{},"netAmount":1,"vatAmount":1,"grossAmount":1,)"
                                       R"("acquisitionDate":null,"permanentStorageDate":null,"invoicingMode":"m"})"),
        "ERR:no value given for required property ksefNumber");
    // A nested record names its own key, without a path.
    EXPECT_EQ(roundTrip<BoxUploadInvoiceStatusResponse>(R"({"uploadId":"u","sessionId":"s","invoiceInfo":{}})"),
              "ERR:no value given for required property status");
    // Missing keys of the outer record are found before nested records are read.
    EXPECT_EQ(roundTrip<BoxUploadInvoiceStatusResponse>(R"({"invoiceInfo":{},"sessionId":"s"})"),
              "ERR:no value given for required property uploadId");
}

TEST(RecordRead, NullsAndWrongKinds) {
    struct Case {
        std::string text;
        std::string result;
    };
    // A null satisfies a required key and leaves the field at its zero value, here false. Unknown
    // keys are kept and written among the known ones in byte order, so "Alpha" comes before
    // "result" and "zeta", and the nested object is sorted too. Values are not converted: neither
    // "true" nor 1 is read as a flag. Errors name the kind found and, below the top level, the
    // key.
    const std::vector<Case> cases = {
        {R"({"result":null})", R"({"result":false})"},
        {R"({"result":true,"zeta":[1,{"b":null,"a":"\u0026"}],"Alpha":2.5})",
         R"({"Alpha":2.5,"result":true,"zeta":[1,{"a":"\u0026","b":null}]})"},
        {R"({"result":"true"})", R"(ERR:json: cannot read string as flag for key "result")"},
        {R"({"result":1})", R"(ERR:json: cannot read integer as flag for key "result")"},
        {R"([{"result":true}])", "ERR:json: cannot read array as object"},
        {R"("text")", "ERR:json: cannot read string as object"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip<BoxUploadInvoiceResponse>(c.text), c.result) << c.text;
    // Only the start is compared, since the rest is the parser's own wording.
    EXPECT_TRUE(roundTrip<BoxUploadInvoiceResponse>(R"({"result":tru})").starts_with("ERR:json: ")) << "malformed";
}

TEST(RecordRead, Int32AcceptsOnlyPlainIntegersInRange) {
    struct Case {
        std::string code;
        std::string result;  // the written record, or the error
    };
    // The two ends of the range are read, and one step past either end is an error about range.
    // 1.0 and 1e2 are whole in value but not written as integers, so they fail for their kind.
    // null gives 0.
    const std::vector<Case> cases = {
        {"0", R"({"code":0,"description":""})"},
        {"-2147483648", R"({"code":-2147483648,"description":""})"},
        {"2147483647", R"({"code":2147483647,"description":""})"},
        {"null", R"({"code":0,"description":""})"},
        {"2147483648", R"(ERR:json: number 2147483648 out of range for int32 for key "code")"},
        {"-2147483649", R"(ERR:json: number -2147483649 out of range for int32 for key "code")"},
        {"1.0", R"(ERR:json: cannot read number as int32 for key "code")"},
        {"1e2", R"(ERR:json: cannot read number as int32 for key "code")"},
        {R"("1")", R"(ERR:json: cannot read string as int32 for key "code")"},
    };
    for (const auto& c : cases) {
        // The description is null in each case, so it is written as empty text in those that
        // succeed.
        EXPECT_EQ(roundTrip<client::Error>(R"({"code":)" + c.code + R"(,"description":null})"), c.result) << c.code;
    }
}

TEST(RecordRead, OptionalFieldsAbsentNullOrPresent) {
    struct Case {
        std::string text;
        std::string written;
    };
    // An optional field that is absent or null is left out when written, while an empty text or an
    // empty list counts as present and is written. A null in the list reads as an element without
    // keys, so it fails at "key", the first required one; an element that has "key" goes on to
    // fail at "value".
    const std::vector<Case> cases = {
        {R"({"code":1,"description":"d"})", R"({"code":1,"description":"d"})"},
        {R"({"code":1,"description":"d","details":null,"extensions":null})", R"({"code":1,"description":"d"})"},
        {R"({"code":1,"description":"d","extensions":[]})", R"({"code":1,"description":"d","extensions":[]})"},
        {R"({"code":1,"description":"d","details":"","extensions":[{"key":"k","value":"v","x":true}]})",
         R"({"code":1,"description":"d","details":"","extensions":[{"key":"k","value":"v","x":true}]})"},
        {R"({"code":1,"description":"d","extensions":[{"key":"k"}]})",
         "ERR:no value given for required property value"},
        {R"({"code":1,"description":"d","extensions":[null]})", "ERR:no value given for required property key"},
        {R"({"code":1,"description":"d","extensions":{}})",
         R"(ERR:json: cannot read object as array for key "extensions")"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip<StatusInfo>(c.text), c.written) << c.text;

    // Both records hold no extensions, yet they must stay distinguishable: absent is nil, and a
    // given empty list is a list of size 0.
    StatusInfo absent, empty;
    ASSERT_TRUE(absent.UnmarshalJSON(R"({"code":1,"description":"d"})"));
    ASSERT_TRUE(empty.UnmarshalJSON(R"({"code":1,"description":"d","extensions":[]})"));
    EXPECT_TRUE(IsNil(absent.Extensions));
    EXPECT_FALSE(IsNil(empty.Extensions));
    EXPECT_TRUE(empty.Extensions->empty());
}

TEST(RecordRead, NestedRecordsAndListsGivenAsNullOrArray) {
    // A null nested record is read as an empty one, so its own required key is reported; an array
    // is refused for its kind under the outer key.
    EXPECT_EQ(roundTrip<BoxUploadInvoiceStatusResponse>(R"({"uploadId":"u","sessionId":"s","invoiceInfo":null})"),
              "ERR:no value given for required property status");
    EXPECT_EQ(roundTrip<BoxUploadInvoiceStatusResponse>(R"({"uploadId":"u","sessionId":"s","invoiceInfo":[]})"),
              R"(ERR:json: cannot read array as object for key "invoiceInfo")");
    // Null gives each field the value of its type: a required list becomes [], a text becomes "",
    // and the optional "upo" disappears.
    EXPECT_EQ(
        roundTrip<BoxUploadBatchStatusResponse>(R"({"uploadId":"u","sessionId":null,"invoiceInfo":null,"upo":null})"),
        R"({"invoiceInfo":[],"sessionId":"","uploadId":"u"})");
    EXPECT_EQ(roundTrip<BoxUploadBatchStatusResponse>(R"({"uploadId":"u","sessionId":"s","invoiceInfo":[null]})"),
              "ERR:no value given for required property status");
}

// Where the fast parser and the generic reader disagree about a text, the record reads as the
// generic reader has it: its values and its error texts.
TEST(RecordRead, TextsAtTheMarginsOfTheParsers) {
    // Well-formed, but with 2,000 arrays inside each other, so nothing but the depth can be the
    // reason to refuse it.
    const std::string deepValid =
        R"({"code":1,"description":"d","x":)" + std::string(2000, '[') + std::string(2000, ']') + "}";
    struct Case {
        std::string name;
        std::string text;
        std::string result;  // the written record, or the error
    };
    // An integer that fits neither signed nor unsigned 64 bits becomes a double, so as an int32 it
    // fails for its kind. 18446744073709551615 is 2^64 - 1, still an integer, so it fails for its
    // range instead. A byte-order mark is skipped only at the very start of the text. When a text
    // is both malformed and too deep, as the 100,000 open brackets are, the syntax error is the
    // one reported.
    const std::vector<Case> cases = {
        {"integer beyond 64 bits", R"({"code":1,"description":"d","big":123456789012345678901234567890})",
         R"({"big":1.2345678901234568e+29,"code":1,"description":"d"})"},
        {"integer beyond 64 bits as int32", R"({"code":123456789012345678901234567890,"description":"d"})",
         R"(ERR:json: cannot read number as int32 for key "code")"},
        {"largest unsigned integer as int32", R"({"code":18446744073709551615,"description":"d"})",
         R"(ERR:json: number 18446744073709551615 out of range for int32 for key "code")"},
        {"below the smallest 64-bit integer", R"({"code":1,"description":"d","n":-9223372036854775809})",
         R"({"code":1,"description":"d","n":-9223372036854776000})"},
        {"duplicate keys: the last counts", R"({"code":1,"code":2,"description":"d","x":1,"x":[2]})",
         R"({"code":2,"description":"d","x":[2]})"},
        {"byte-order mark", "\xEF\xBB\xBF{\"code\":1,\"description\":\"d\"}", R"({"code":1,"description":"d"})"},
        {"byte-order mark after a space", " \xEF\xBB\xBF{}",
         "ERR:json: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing value "
         "- "
         "invalid literal; last read: ' \xEF'"},
        {"invalid UTF-8", "{\"code\":1,\"description\":\"\xFF\"}",
         "ERR:json: [json.exception.parse_error.101] parse error at line 1, column 26: syntax error while parsing "
         "value - "
         "invalid string: ill-formed UTF-8 byte; last read: '\"\xFF'"},
        {"lone surrogate", R"({"code":1,"description":"\ud800"})",
         "ERR:json: [json.exception.parse_error.101] parse error at line 1, column 32: syntax error while parsing "
         "value - "
         "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
        {"number too large", R"({"code":1,"description":"d","n":1e999})",
         "ERR:json: [json.exception.out_of_range.406] number overflow parsing '1e999'"},
        {"nested deeper than 1024 levels", deepValid,
         "ERR:json: The JSON document was too deep (too many nested objects and arrays)"},
        {"malformed and deeply nested", std::string(100000, '['),
         "ERR:json: [json.exception.parse_error.101] parse error at line 1, column 100001: syntax error while parsing "
         "value - unexpected end of input; expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip<client::Error>(c.text), c.result) << c.name;
}

TEST(RecordRead, FailureLeavesTheTargetUntouched) {
    StatusInfo s;
    ASSERT_TRUE(s.UnmarshalJSON(R"({"code":7,"description":"kept","x":1})"));
    // The texts fail at different stages: a wrong kind, a missing key, a wrong outer kind, broken
    // syntax, and an error inside a nested record. In the last one "code" and "description" are
    // valid by themselves, so reading field by field straight into the target would leave 1 and
    // "d" in it.
    for (const char* bad : {R"({"code":"1","description":"d"})", R"({"description":"d"})", "[1]", "{",
                            R"({"code":1,"description":"d","extensions":[{"key":1,"value":"v"}]})"}) {
        EXPECT_FALSE(s.UnmarshalJSON(bad)) << bad;
        EXPECT_EQ(s.Code, 7);
        EXPECT_EQ(s.Description, "kept");
        // The unknown keys of the earlier read have to survive as well, not just the fields.
        EXPECT_EQ(s.AdditionalProperties, nlohmann::json({{"x", 1}}));
    }
}

TEST(RecordRead, UnknownKeysAreKeptAndAKnownKeyWrittenBackByThemWins) {
    BoxUploadInvoiceResponse r;
    ASSERT_TRUE(r.UnmarshalJSON(R"({"result":true,"b":"<x>","a":1e300})"));
    // "b" and "a" are counted here; "result" is a known key and goes to its field alone.
    EXPECT_EQ(r.AdditionalProperties.size(), 2u);
    EXPECT_EQ(r.MarshalJSON().value(), R"({"a":1e+300,"b":"\u003cx\u003e","result":true})");
    // The name is now held twice, by the field and by the map. It is written once, with the map's
    // value, even though that is a text and the field is a flag.
    r.AdditionalProperties["result"] = "overridden";
    EXPECT_EQ(r.MarshalJSON().value(), R"({"a":1e+300,"b":"\u003cx\u003e","result":"overridden"})");
}

TEST(RecordRead, LenientModeSkipsRequiredKeysDropsUnknownOnesAndNamesThePath) {
    StatusInfo s;
    // The missing "description" and the missing "key" of the list element are no errors here, and
    // "x" and "y" are dropped, at the top and inside the list alike.
    ASSERT_TRUE(record::unmarshalLenient(s, R"({"x":1,"code":null,"extensions":[{"value":"v","y":2}]})", "status"));
    EXPECT_EQ(s.Code, 0);
    EXPECT_EQ(s.Description, "");
    EXPECT_TRUE(s.AdditionalProperties.empty());
    ASSERT_TRUE(s.Extensions.has_value());
    ASSERT_EQ(s.Extensions->size(), 1u);
    EXPECT_EQ((*s.Extensions)[0].Value, "v");
    EXPECT_TRUE((*s.Extensions)[0].AdditionalProperties.empty());

    struct Case {
        std::string text;
        std::string error;
    };
    // Errors give the whole path with a zero-based index, so the second element is extensions[1],
    // where the strict read names a key at most. If the outermost value has the wrong kind, the
    // name passed by the caller stands in for the path. 1e10 is held as a double and is therefore
    // shown as 10000000000.0.
    const std::vector<Case> cases = {
        {R"({"extensions":[{"key":"k"},{"key":1}]})",
         "json: cannot unmarshal number 1 into field extensions[1].key of type string"},
        {R"({"extensions":{}})", "json: cannot unmarshal object into field extensions of type list"},
        {R"({"code":1e10})", "json: cannot unmarshal number 10000000000.0 into field code of type int32"},
        {R"({"code":-2147483649})", "json: cannot unmarshal number -2147483649 into field code of type int32"},
        {"[]", "json: cannot unmarshal array into field status of type object"},
    };
    for (const auto& c : cases) {
        // A new record for each text, so no case sees values of an earlier one.
        StatusInfo r;
        const auto st = record::unmarshalLenient(r, c.text, "status");
        ASSERT_FALSE(st) << c.text;
        EXPECT_EQ(st.error().message(), c.error);
    }
    // Malformed text keeps the parser's own words.
    const auto malformed = record::unmarshalLenient(s, "{", "status");
    ASSERT_FALSE(malformed);
    EXPECT_TRUE(malformed.error().message().starts_with("[json.exception.parse_error")) << malformed.error().message();
}

TEST(RecordWrite, IndentedFollowsTheTableThenTheUnknownKeys) {
    // The input is out of order on purpose. The fields come out in the order of the table, inside
    // the list element too ("key" before "value"), and the unknown keys follow in ascending order,
    // "a" before "b".
    StatusInfo s;
    ASSERT_TRUE(s.UnmarshalJSON(
        R"({"b":[],"description":"d","a":{"z":null},"code":1,"extensions":[{"value":"v","key":"k"}]})"));
    EXPECT_EQ(record::writeIndented(s).value(),
              "{\n  \"code\": 1,\n  \"description\": \"d\",\n  \"extensions\": [\n    {\n      \"key\": \"k\",\n"
              "      \"value\": \"v\"\n    }\n  ],\n  \"a\": {\n    \"z\": null\n  },\n  \"b\": []\n}");
    // An unknown key that shares a field's name is written in the field's place, as MarshalJSON does.
    s.AdditionalProperties = {{"description", 5}};
    // Without a value the optional field is left out, so the output holds just the two remaining
    // keys.
    s.Extensions.reset();
    EXPECT_EQ(record::writeIndented(s, 1).value(), "{\n \"code\": 1,\n \"description\": 5\n}");
    // Values without a writer of their own (timestamps here) are written as they encode.
    KsefInvoiceQueryStartRange range{.From = util::parseRfc3339("2024-01-31T23:59:59+01:00").value(), .To = {}};
    // The end of the range was left at its default, which is written as the first instant of year
    // 1 and not omitted.
    EXPECT_EQ(record::writeIndented(range).value(),
              "{\n  \"from\": \"2024-01-31T23:59:59+01:00\",\n  \"to\": \"0001-01-01T00:00:00Z\"\n}");
    // The year 10000 does not fit the four digits of an RFC 3339 date, so the failure of the
    // timestamp has to reach the caller.
    range.From =
        util::fromCivil({.year = 10000, .month = 1, .day = 1, .hour = 0, .minute = 0, .second = 0, .nanos = 0}, 0);
    EXPECT_FALSE(record::writeIndented(range));
}

TEST(RecordWrite, KeysAscendAtEveryLevel) {
    // The fields are declared in another order than the one written: MarshalJSON sorts the keys,
    // so "pageOffset" comes first and "subjectType" last. The second timestamp also loses the
    // trailing zeros of its fraction.
    KsefInvoiceMetadataRequest req{.SubjectType = "Subject2",
                                   .Range = {util::parseRfc3339("2024-01-31T23:59:59+01:00").value(),
                                             util::parseRfc3339("2024-01-31T22:59:59.500Z").value()},
                                   .PageOffset = 0,
                                   .PageSize = 200,
                                   .SortAsc = true};
    EXPECT_EQ(
        req.MarshalJSON().value(),
        R"({"pageOffset":0,"pageSize":200,"range":{"from":"2024-01-31T23:59:59+01:00","to":"2024-01-31T22:59:59.5Z"},)"
        R"("sortAsc":true,"subjectType":"Subject2"})");
}

TEST(RecordWrite, TextEscapes) {
    struct Case {
        std::string name;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"A & B", R"("A \u0026 B")"},
        {"<tag>", R"("\u003ctag\u003e")"},
        {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
        {"quote\" back\\ tab\t", R"("quote\" back\\ tab\t")"},
        {std::string("bad\xff"
                     "byte"),
         R"("bad\ufffdbyte")"},
        {"zażółć", R"("zażółć")"},
    };
    for (const auto& c : cases) {
        // The address has no value and is left out, so the name is the last key and the closing
        // brace can follow it directly.
        KsefContractor k{.Identifier = "1", .Name = c.name, .Address = std::nullopt};
        EXPECT_EQ(k.MarshalJSON().value(), R"({"identifier":"1","name":)" + c.written + "}") << c.name;
    }
}

// A record whose keys need escapes and share the slots of the key index.
struct OddKeys {
    std::string Quoted;
    std::string Axb;
    std::string Ayb;
    std::string Empty;
    // The order of this table is the order in which writeIndented puts the keys. The array is
    // static, so the span stays valid after the call.
    static std::span<const record::Field<OddKeys>> Fields() {
        static constexpr record::Field<OddKeys> kFields[] = {
            record::field<&OddKeys::Quoted>("a\"<b>", record::Optional),
            record::field<&OddKeys::Axb>("axb", record::Optional),
            record::field<&OddKeys::Ayb>("ayb", record::Optional),
            record::field<&OddKeys::Empty>("", record::Optional),
        };
        return kFields;
    }
};

TEST(RecordWrite, KeysOfTheTableAreEscapedAndFoundWhateverTheyHold) {
    OddKeys r;
    // The keys come in another order than the table's, so each must be found by its name. "azb"
    // has the length, first and last letter of "axb" and "ayb" but is no field; it must be dropped
    // and not land in one of them.
    ASSERT_TRUE(record::unmarshalLenient(r, R"({"ayb":"2","a\"<b>":"1","":"3","axb":"4","azb":"x"})", "odd"));
    EXPECT_EQ(r.Quoted, "1");
    EXPECT_EQ(r.Ayb, "2");
    EXPECT_EQ(r.Empty, "3");
    EXPECT_EQ(r.Axb, "4");
    // The quote, < and > of the first key are escaped as they would be in a value, and the empty
    // key is written like any other.
    EXPECT_EQ(record::writeIndented(r).value(),
              "{\n  \"a\\\"\\u003cb\\u003e\": \"1\",\n  \"axb\": \"4\",\n  \"ayb\": \"2\",\n  \"\": \"3\"\n}");
}

TEST(RecordWrite, Doubles) {
    struct Case {
        double value;
        std::string text;
    };
    // Whole values are written without a fraction. The exponent form begins at 1e21 on the large
    // side, with 1e20 still written out, and at 1e-7 on the small side, with 1e-6 still written as
    // 0.000001.
    const std::vector<Case> cases = {
        {0, "0"},
        {100, "100"},
        {0.1, "0.1"},
        {123.45, "123.45"},
        {-1.5, "-1.5"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
    };
    for (const auto& c : cases) {
        KsefInvoiceMetadata m;
        m.NetAmount = c.value;
        const auto json = m.MarshalJSON().value();
        // The comma marks the end of the number; without it an expected 100 would also match a
        // written 100000.
        EXPECT_NE(json.find("\"netAmount\":" + c.text + ","), std::string::npos) << json;
    }
    // JSON has no way to write infinity or NaN, so the whole record fails to write.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        KsefInvoiceMetadata m;
        m.VatAmount = bad;
        EXPECT_FALSE(m.MarshalJSON());
    }
}

TEST(RecordTimestamps, KeepTheirOffsetAndTrimTheFraction) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A time is written with the offset it came with, not moved to UTC; just a zero offset changes
    // its form, to Z. Trailing zeros of the fraction go, so .500 becomes .5 and .000 vanishes with
    // its point, while nine digits are kept in full.
    const std::vector<Case> cases = {
        {"2024-01-31T23:59:59+01:00", "2024-01-31T23:59:59+01:00"},
        {"2024-01-31T22:59:59.500Z", "2024-01-31T22:59:59.5Z"},
        {"2024-01-31T22:59:59.123456789-05:30", "2024-01-31T22:59:59.123456789-05:30"},
        {"2024-01-31T22:59:59+00:00", "2024-01-31T22:59:59Z"},
        {"2024-01-31T22:59:59.000Z", "2024-01-31T22:59:59Z"},
    };
    for (const auto& c : cases) {
        // "to" is null in each case and comes back as the zero time, since the key is written
        // regardless.
        EXPECT_EQ(roundTrip<KsefInvoiceQueryStartRange>(R"({"from":")" + c.in + R"(","to":null})"),
                  R"({"from":")" + c.out + R"(","to":"0001-01-01T00:00:00Z"})")
            << c.in;
    }
    // A date alone, a space in place of the T, a missing offset and a bare number are all refused.
    for (const char* bad : {"\"2024-01-31\"", "\"2024-01-31 22:59:59Z\"", "\"2024-01-31T22:59:59\"", "1706741999"}) {
        EXPECT_TRUE(roundTrip<KsefInvoiceQueryStartRange>(std::string(R"({"to":null,"from":)") + bad + "}")
                        .starts_with("ERR:json"))
            << bad;
    }
    KsefInvoiceQueryStartRange r;
    // Set directly, because a text with a five-digit year could not be read in the first place.
    r.From = util::fromCivil({.year = 10000, .month = 1, .day = 1, .hour = 0, .minute = 0, .second = 0, .nanos = 0}, 0);
    EXPECT_FALSE(r.MarshalJSON());
}

TEST(RecordInvoiceVersion, UnknownValuesReadAsTheCatchAll) {
    struct Case {
        std::string value;
        std::string written;  // or the error
    };
    // The match depends on letter case, so "V3" is as unknown as "" and null, and all of them read
    // as the catch-all. A value that is no text at all is still an error. The catch-all is written
    // under its own name, so the original spelling is lost after a round trip.
    const std::vector<Case> cases = {
        {R"("v2")", "v2"},
        {R"("v3")", "v3"},
        {R"("unknown_default_open_api")", "unknown_default_open_api"},
        {R"("V3")", "unknown_default_open_api"},
        {R"("")", "unknown_default_open_api"},
        {"null", "unknown_default_open_api"},
        {"3", R"(ERR:json: cannot read integer as text for key "invoiceVersion")"},
    };
    for (const auto& c : cases) {
        const auto out = roundTrip<BoxUploadBatchRequest>(
            R"({"uploadId":"u","offline":false,"notify":false,"invoiceVersion":)" + c.value + "}");
        // An error is compared whole; any other expectation is just the version, to be placed in
        // the full record.
        if (c.written.starts_with("ERR:")) {
            EXPECT_EQ(out, c.written);
        } else {
            EXPECT_EQ(out,
                      R"({"invoiceVersion":")" + c.written + R"(","notify":false,"offline":false,"uploadId":"u"})");
        }
    }
}

TEST(RecordMap, ToMapHoldsTheWrittenValues) {
    ErrorResult e;
    ASSERT_TRUE(e.UnmarshalJSON(R"({"error":{"code":3,"description":"d","details":"x"},"k":[]})"));
    const auto map = e.ToMap().value();
    // JSON objects compare by content, so the order of the keys plays no part. The unknown "k" has
    // to be in the map next to the nested record.
    EXPECT_EQ(map, nlohmann::json::parse(R"({"error":{"code":3,"description":"d","details":"x"},"k":[]})"));
}

}  // namespace
