// A mail's header words: UTF-8 as encoded words that never split a character, and its date.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "notify/mail_header.hpp"
#include "util/base64.hpp"

namespace {

// The text of encoded words joined by "\r\n ", decoded again; "" when a word is not one.
std::string decoded(const std::string& header) {
    std::string out;
    std::size_t at = 0;
    while (at < header.size()) {
        // The marker "=?UTF-8?B?" is 10 characters long, hence the 10 in the offsets below.
        if (header.compare(at, 10, "=?UTF-8?B?") != 0) return "";
        const std::size_t end = header.find("?=", at + 10);
        // RFC 2047 allows an encoded word at most 75 characters, with its markers counted: end + 2
        // - at is that full length.
        if (end == std::string::npos || end + 2 - at > 75) return "";
        auto bytes = util::base64Decode(header.substr(at + 10, end - at - 10));
        if (!bytes) return "";
        // Each word is whole characters: valid UTF-8 on its own.
        if (!bytes->empty() && (static_cast<unsigned char>(bytes->front()) & 0xC0) == 0x80) return "";
        out += *bytes;
        at = end + 2;
        // Between two words there must be a line break and one blank, which belong to the folding
        // and not to the text, so they are skipped and the decoded pieces join directly.
        if (at < header.size()) {
            if (header.compare(at, 3, "\r\n ") != 0) return "";
            at += 3;
        }
    }
    return out;
}

TEST(MailHeader, PrintableAsciiStaysAsItIs) {
    EXPECT_EQ(notify::encodedHeaderText("KSeF 2027-01-05: 12 new invoices, 1 company failed"),
              "KSeF 2027-01-05: 12 new invoices, 1 company failed");
}

TEST(MailHeader, TextBeyondAsciiBecomesEncodedWordsOfWholeCharacters) {
    // A word has 75 - 12 = 63 characters for Base64, of which 60 are usable in groups of four: 45
    // bytes. After 44 "a" the two-byte "ż" would straddle that limit, so it has to move whole to
    // the next word. "line\nbreak" is ASCII, but a raw line break would end the header line, so it
    // is encoded as well.
    for (const std::string& text : std::to_array<std::string>({
             "KSeF 2027-01-05: Łódź",
             "Zażółć gęślą jaźń, zażółć gęślą jaźń, zażółć gęślą jaźń, zażółć gęślą jaźń",
             std::string(44, 'a') + "ż" + std::string(10, 'b'),
             "line\nbreak",
             "€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€€",
         })) {
        const std::string header = notify::encodedHeaderText(text);
        EXPECT_TRUE(header.starts_with("=?UTF-8?B?")) << header;
        EXPECT_EQ(decoded(header), text) << header;
    }
}

TEST(MailHeader, TheDateInTheMailsForm) {
    struct Case {
        std::int64_t unixSeconds;
        std::int32_t offset;
        std::string shown;
    };
    // The first two rows are the same instant under two offsets. An offset of -19800 seconds is
    // -0530 and takes the epoch's midnight back to 18:30 of the day before, so weekday, date and
    // year have to follow the local time.
    for (const auto& c : std::to_array<Case>({
             {1799123453, 0, "Tue, 05 Jan 2027 04:30:53 +0000"},
             {1799123453, 3600, "Tue, 05 Jan 2027 05:30:53 +0100"},
             {0, -5 * 3600 - 1800, "Wed, 31 Dec 1969 18:30:00 -0530"},
             {951782400, 0, "Tue, 29 Feb 2000 00:00:00 +0000"},
         })) {
        util::Timestamp t;
        t.unixSeconds = c.unixSeconds;
        t.offsetSeconds = c.offset;
        EXPECT_EQ(notify::mailDate(t), c.shown) << c.unixSeconds;
    }
}

}  // namespace
