/*
 * Holds JsonWriter to two outside measures: the text appendJsonString gives for a string, and
 * layouts put together by hand. The sample texts go through the writer as a bare value and then as
 * key and value of a one-member object, by three routes that must agree. Escaping is thus compared
 * with the shared rules, not spelled out again. The layout test nests an array in an object and
 * repeats it for several indents.
 */
#include "util/json_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json_text.hpp"

namespace {

// Texts of every kind: plain, beyond ASCII, with each escape, malformed, short and long, so
// that the writer's one-pass copy meets each of them at the start, the middle and the end.
std::vector<std::string> sampleTexts() {
    // The text with a NUL inside passes its length, 3 + 1 + 4 = 8, because a plain literal would
    // end at the NUL.
    std::vector<std::string> texts = {
        "",
        "a",
        "PLN",
        "2025-03-04",
        "FV/12/03/2025",
        "5265877635-20250304-000000001EEF-01",
        "Przykładowa Firma Testowa sp. z o.o.",
        "ŁÓDŹ ŻÓŁW Spółka Jawna",
        "Handlowe \"Łąka\" S.A.",
        "a&b",
        "<x>",
        "tab\there",
        std::string("nul\0byte", 8),
        "\x7f",
        "line\u2028para\u2029",
        "😀 four bytes",
        "a\xff"
        "b",
        "\xc3",
        "\xed\xa0\x80",
        "\xc0\xaf",
        "ends with ł",
        "ł starts",
        std::string(200, 'x') + "ż" + std::string(9, 'y'),
    };
    // The filler is 17 bytes in total, so only the place of the special text changes and each
    // offset within an eight-byte word is met at least twice.
    for (const std::string special : {"\"", "\\", "\n", "<", "\x01", "ż", "\u2028", "\xff", "€", "😀"}) {
        for (std::size_t at = 0; at <= 17; ++at)
            texts.push_back(std::string(at, 'a') + special + std::string(17 - at, 'b'));
    }
    return texts;
}

std::string escaped(std::string_view s) {
    std::string out;
    util::appendJsonString(out, s);
    return out;
}

TEST(JsonWriter, StringsAndKeysAreWrittenAsTheEscapingRulesSay) {
    for (const std::string& text : sampleTexts()) {
        std::string value;
        util::JsonWriter(value).string(text);
        EXPECT_EQ(value, escaped(text)) << text;

        // A key written as it is, already quoted, or with its value in one step: the same text.
        std::string byKey, byQuotedKey, byMember;
        for (auto [out, how] : {std::pair{&byKey, 0}, {&byQuotedKey, 1}, {&byMember, 2}}) {
            util::JsonWriter w(*out, {2});
            w.beginObject();
            if (how == 0) w.key(text);
            if (how == 1) w.quotedKey(util::quoteJsonKey(text));
            // The else belongs to this if alone: passes 0 and 1 have written just a key and go on
            // to string(), while member() has already written the value.
            if (how == 2) w.member(util::quoteJsonKey(text), text);
            else w.string(text);
            w.endObject();
        }
        const std::string want = "{\n  " + escaped(text) + ": " + escaped(text) + "\n}";
        EXPECT_EQ(byKey, want) << text;
        EXPECT_EQ(byQuotedKey, want) << text;
        EXPECT_EQ(byMember, want) << text;
    }
}

TEST(JsonWriter, LayoutOfMembersAndValues) {
    for (const int indent : {-1, 0, 2, 70}) {
        std::string out;
        util::JsonWriter w(out, {indent});
        w.beginObject();
        w.member(util::quoteJsonKey("a"), "x");
        w.key("list");
        w.beginArray();
        w.integer(-12);
        ASSERT_TRUE(w.number(2.5));
        w.boolean(true);
        w.null();
        w.beginObject();
        w.endObject();
        w.endArray();
        w.endObject();
        // The sign is tested before the cast, since a negative indent as size_t would ask for a
        // huge string. Indent 0 still breaks lines, with no blanks after the break.
        const std::string pad1 = indent < 0 ? "" : "\n" + std::string(static_cast<std::size_t>(indent), ' ');
        const std::string pad2 = indent < 0 ? "" : "\n" + std::string(2 * static_cast<std::size_t>(indent), ' ');
        const std::string colon = indent < 0 ? ":" : ": ";
        const std::string end = indent < 0 ? "" : "\n";
        EXPECT_EQ(out, "{" + pad1 + "\"a\"" + colon + "\"x\"," + pad1 + "\"list\"" + colon + "[" + pad2 + "-12," +
                           pad2 + "2.5," + pad2 + "true," + pad2 + "null," + pad2 + "{}" + pad1 + "]" + end + "}")
            << indent;
    }
}

}  // namespace
