/*
 * Runs records through a CsvWriter and compares the exact bytes that come out, for several
 * separators and both line ends. Most tests go through csvBytes, which opens a memory stream,
 * writes, flushes, closes and returns the text. The later tests turn to the writer's own buffer:
 * when its bytes reach the file, that records larger than it come out whole, and that a failed
 * write is remembered. Output counts as complete only after flush, so each test that compares
 * bytes flushes first.
 */
#include "output/csv_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using output::CsvWriter;

// Writes the records through a CsvWriter into memory and returns the bytes.
std::string csvBytes(const std::vector<std::vector<std::string_view>>& records, char32_t separator, bool useCrlf) {
    // open_memstream allocates the memory behind data and keeps it up to date with size; the
    // caller must free it after the stream is closed.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = ::open_memstream(&data, &size);
    EXPECT_NE(f, nullptr);
    {
        // The inner scope ends the writer's life before its stream is closed.
        CsvWriter csv(f, "memory", separator, useCrlf);
        for (const auto& r : records) EXPECT_TRUE(csv.write(r).has_value());
        EXPECT_TRUE(csv.flush().has_value());
    }
    // Closing brings data and size to their final values, so the copy is made after it and before
    // the free.
    std::fclose(f);
    std::string out(data, size);
    std::free(data);
    return out;
}

// One field with its expected text in two dialects. The same field may need quotes in one and not
// in the other: 1234,5 stays bare between semicolons but is quoted between commas.
struct FieldCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string field;
    std::string semicolonCrlf;  // separator ';', CR LF line ends
    std::string commaLf;        // separator ',', LF line ends
};

class CsvFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTest, WritesFieldAsExpected) {
    const FieldCase& c = GetParam();
    // The field sits between two plain fields so that separators around it show.
    EXPECT_EQ(csvBytes({{"x", c.field, "y"}}, U';', true), "x;" + c.semicolonCrlf + ";y\r\n");
    EXPECT_EQ(csvBytes({{"x", c.field, "y"}}, U',', false), "x," + c.commaLf + ",y\n");
}

// Line breaks follow the dialect even inside quotes. With CR LF ends, a line feed becomes CR LF
// and a carriage return is dropped, so "a\r\nb" comes out unchanged and "a\rb" becomes "ab"; with
// LF ends both bytes are kept. White space forces quotes at the start of a field but not inside or
// at its end, and a field of just \. is quoted while \.x is not. The invalid byte passes through
// as it is.
INSTANTIATE_TEST_SUITE_P(
    Quoting, CsvFieldTest,
    testing::Values(FieldCase{"Empty", "", "", ""}, FieldCase{"Plain", "abc", "abc", "abc"},
                    FieldCase{"PolishLetters", "Zażółć gęślą jaźń", "Zażółć gęślą jaźń", "Zażółć gęślą jaźń"},
                    FieldCase{"Semicolon", "a;b", "\"a;b\"", "a;b"},
                    FieldCase{"Comma", "1234,5", "1234,5", "\"1234,5\""},
                    FieldCase{"Quote", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
                    FieldCase{"OnlyQuote", "\"", "\"\"\"\"", "\"\"\"\""},
                    FieldCase{"LeadingSpace", " lead", "\" lead\"", "\" lead\""},
                    FieldCase{"LeadingTab", "\tlead", "\"\tlead\"", "\"\tlead\""},
                    FieldCase{"LeadingNoBreakSpace", "\u00A0lead", "\"\u00A0lead\"", "\"\u00A0lead\""},
                    FieldCase{"LeadingIdeographicSpace", "\u3000x", "\"\u3000x\"", "\"\u3000x\""},
                    FieldCase{"LeadingNextLine", "\u0085x", "\"\u0085x\"", "\"\u0085x\""},
                    FieldCase{"LeadingZeroWidthSpaceIsNoWhiteSpace", "\u200Bx", "\u200Bx", "\u200Bx"},
                    FieldCase{"TrailingSpace", "trail ", "trail ", "trail "},
                    FieldCase{"InnerSpace", "a b", "a b", "a b"},
                    FieldCase{"BackslashDot", "\\.", "\"\\.\"", "\"\\.\""},
                    FieldCase{"BackslashDotAndMore", "\\.x", "\\.x", "\\.x"},
                    FieldCase{"LineFeed", "a\nb", "\"a\r\nb\"", "\"a\nb\""},
                    FieldCase{"CarriageReturnLineFeed", "a\r\nb", "\"a\r\nb\"", "\"a\r\nb\""},
                    FieldCase{"LoneCarriageReturn", "a\rb", "\"ab\"", "\"a\rb\""},
                    FieldCase{"InvalidUtf8Start", "\xFF x", "\xFF x", "\xFF x"}),
    [](const testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

// Fields are tested for the bytes that make them quoted eight bytes at a time: such a byte
// must be found at any place of a longer field, and a field without one stays as it is.
TEST(CsvWriter, QuotingBytesFoundAtEveryPlaceOfALongField) {
    // What each byte turns into inside the quotes: a quote is doubled, a line feed becomes CR LF,
    // a carriage return vanishes and the separator stays.
    const struct {
        std::string byte, quoted;
    } cases[] = {
        {"\"", "\"\""},
        {"\n", "\r\n"},
        {"\r", ""},
        {";", ";"},
    };
    for (const auto& c : cases) {
        // The field is 18 bytes long, two groups of eight and a rest of two, so the byte visits
        // each place in both groups and in the rest. At 3 with a semicolon the result is "aaa;"
        // followed by 14 b's, in quotes.
        for (std::size_t at = 0; at <= 17; ++at) {
            const std::string before(at, 'a'), after(17 - at, 'b');
            EXPECT_EQ(csvBytes({{before + c.byte + after}}, U';', true), "\"" + before + c.quoted + after + "\"\r\n")
                << int(c.byte[0]) << " at " << at;
        }
    }
    // Nothing here may be quoted: the letter ż has bytes above the ASCII range, and a comma is
    // ordinary text when the separator is a semicolon.
    for (std::size_t size = 0; size <= 17; ++size) {
        const std::string plain(size, 'x');
        EXPECT_EQ(csvBytes({{plain, "ż" + plain + ",", plain}}, U';', true),
                  plain + ";ż" + plain + ",;" + plain + "\r\n");
    }
}

TEST(CsvWriter, RecordEndsAndEmptyRecords) {
    EXPECT_EQ(csvBytes({{"a", "b"}, {"c", "d"}}, U';', true), "a;b\r\nc;d\r\n");
    EXPECT_EQ(csvBytes({{"a", "b"}, {"c", "d"}}, U';', false), "a;b\nc;d\n");
    // A record of one empty field writes the line end alone, while two empty fields still show
    // their separator.
    EXPECT_EQ(csvBytes({{"", ""}, {""}}, U',', true), ",\r\n\r\n");
}

// The separator takes two bytes in UTF-8; it must be written whole and also recognised inside a
// field.
TEST(CsvWriter, SeparatorOutsideAscii) { EXPECT_EQ(csvBytes({{"a§b", "c"}}, U'§', false), "\"a§b\"§c\n"); }

TEST(CsvWriter, SeparatorThatCannotDelimitFails) {
    for (const char32_t bad : {U'"', U'\r', U'\n', U'\0', char32_t{0xFFFD}}) {
        // The constructor accepts the bad separator without a report; the first write returns the
        // error.
        CsvWriter csv(stdout, "unused", bad, true);
        const std::vector<std::string_view> record{"a"};
        auto st = csv.write(record);
        ASSERT_FALSE(st.has_value());
        EXPECT_EQ(st.error().message(), "csv: invalid field or comment delimiter");
    }
}

TEST(CsvWriter, LongRecordsPassThroughTheBuffer) {
    // Records larger than the buffer, and many of them, come out whole and in order.
    const std::string big(CsvWriter::kBufferSize + 17, 'q');
    // The views point into big, which must outlive them. Each record is four bytes longer than
    // big: separator, z and CR LF.
    std::vector<std::vector<std::string_view>> records;
    for (int i = 0; i < 3; ++i) records.push_back({big, "z"});
    const std::string out = csvBytes(records, U';', true);
    std::string expected;
    for (int i = 0; i < 3; ++i) expected += big + ";z\r\n";
    EXPECT_EQ(out, expected);
}

// What a file had seen after each of a series of writeRendered calls, when the rendered
// records passed through the buffer a buffer's worth at a time: whole buffers go out once more
// follows them.
std::vector<std::size_t> seenThroughTheBuffer(std::size_t buffered, const std::vector<std::size_t>& pieces) {
    std::vector<std::size_t> seen;
    std::size_t written = 0;
    for (std::size_t piece : pieces) {
        while (piece > 0) {
            const std::size_t take = std::min(piece, CsvWriter::kBufferSize);
            piece -= take;
            buffered += take;
            // Exactly one full buffer is held back. With 100 bytes waiting, a piece of B - 100
            // writes nothing, and one more byte sends B and leaves 1. Reaching 2 * B sends both
            // buffers and leaves none.
            if (buffered > CsvWriter::kBufferSize) {
                written += buffered - buffered % CsvWriter::kBufferSize;
                buffered %= CsvWriter::kBufferSize;
            }
        }
        seen.push_back(written);
    }
    return seen;
}

TEST(CsvWriter, RenderedRecordsReachTheFileAsThroughTheBuffer) {
    constexpr std::size_t B = CsvWriter::kBufferSize;
    struct Case {
        std::size_t record;  // a record of this many bytes written first (0: none)
        std::vector<std::size_t> pieces;
    };
    const std::vector<Case> cases = {
        {0, {1}},
        {0, {B}},
        {0, {B + 1}},
        {0, {2 * B}},
        {0, {2 * B + 1, 5}},
        {0, {B, B, B}},
        {0, {B - 1, 1, 1}},
        {0, {10 * B + 7, 3 * B, 1}},
        {100, {B - 100, 1}},
        {100, {B - 99}},
        {100, {2 * B}},
        {100, {5 * B - 3, B + 3}},
        {B - 2, {1, 1, 1, 2 * B}},
    };
    for (const Case& c : cases) {
        char* data = nullptr;
        std::size_t size = 0;
        std::FILE* f = ::open_memstream(&data, &size);
        ASSERT_NE(f, nullptr);
        std::string expected;
        std::vector<std::size_t> seen;
        {
            CsvWriter csv(f, "memory", U';', false);
            if (c.record > 0) {
                // One byte less than the record, as the line feed makes up the rest.
                const std::string field(c.record - 1, 'r');
                ASSERT_TRUE(csv.write(std::vector<std::string_view>{field}).has_value());
                expected += field + "\n";
            }
            // A new letter for each piece, so that lost or swapped pieces show in the output.
            char next = 'a';
            for (const std::size_t piece : c.pieces) {
                const std::string records(piece, next++);
                ASSERT_TRUE(csv.writeRendered(records).has_value());
                expected += records;
                // The size of a memory stream is brought up to date when the stream is flushed or
                // closed. The test does neither at this point, so the value shows what the writer
                // itself has passed on.
                seen.push_back(size);
            }
            ASSERT_TRUE(csv.flush().has_value());
        }
        std::fclose(f);
        const std::string out(data, size);
        std::free(data);
        EXPECT_EQ(seen, seenThroughTheBuffer(c.record, c.pieces)) << c.record << " + " << c.pieces.size() << " pieces";
        EXPECT_EQ(out, expected);
    }
}

TEST(CsvWriter, WriteFailureIsKept) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "/dev/full not available";
    // Without stdio's own buffer the failure shows in the writer's flush and not first in fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    CsvWriter csv(full, "/dev/full", U';', true);
    const std::vector<std::string_view> record{"a"};
    ASSERT_TRUE(csv.write(record).has_value());  // still in the buffer
    auto st = csv.flush();
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "write /dev/full: no space left on device");
    // The record would fit the buffer, yet the earlier error comes back unchanged.
    auto again = csv.write(record);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "write /dev/full: no space left on device");
    std::fclose(full);
}

}  // namespace
