#include <gtest/gtest.h>

#include "util/base64.hpp"
#include "util/timestamp.hpp"
#include "util/uuid.hpp"

namespace {

TEST(Timestamp, RoundTripsKeepingOffset) {
    const struct { const char* in; const char* out; } cases[] = {
        {"2024-01-31T23:59:59+01:00", "2024-01-31T23:59:59+01:00"},
        {"2024-01-31T22:59:59.500Z", "2024-01-31T22:59:59.5Z"},
        {"2025-03-04T10:11:12.3456789123+01:00", "2025-03-04T10:11:12.345678912+01:00"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"2024-02-29T12:00:00-03:30", "2024-02-29T12:00:00-03:30"},
        {"2024-06-01T00:00:00+00:00", "2024-06-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        auto t = util::parseRfc3339(c.in);
        ASSERT_TRUE(t.has_value()) << c.in;
        EXPECT_EQ(util::formatRfc3339(*t).value(), c.out);
    }
    EXPECT_TRUE(util::Timestamp{}.isZero());
    EXPECT_TRUE(util::parseRfc3339("0001-01-01T00:00:00Z")->isZero());
}

TEST(Timestamp, RemembersAZeroOffsetWrittenAsNumber) {
    const auto zulu = util::parseRfc3339("2024-06-01T00:00:00Z");
    const auto numeric = util::parseRfc3339("2024-06-01T00:00:00+00:00");
    ASSERT_TRUE(zulu && numeric);
    EXPECT_FALSE(zulu->numericOffset);
    EXPECT_TRUE(numeric->numericOffset);
    EXPECT_TRUE(sameInstant(*zulu, *numeric));
    EXPECT_TRUE(util::parseRfc3339("2024-06-01T00:00:00-03:00")->numericOffset);
}

TEST(Timestamp, RejectsMalformed) {
    for (const char* bad : {"2024-02-30T00:00:00Z", "2024-1-01T00:00:00Z", "2024-01-01 00:00:00Z",
                            "2024-01-01T00:00:00", "2024-01-01T00:00:00.Z", "2024-01-01T24:00:00Z",
                            "2024-01-01T00:00:00+1:00", "2024-01-01T00:00:00Zx", "2024-01-01t00:00:00Z",
                            "2024-01-01T00:00:00z", ""}) {
        EXPECT_FALSE(util::parseRfc3339(bad).has_value()) << bad;
    }
}

TEST(Timestamp, UnwritableRangeFails) {
    util::Timestamp t = util::fromCivil({10000, 1, 1, 0, 0, 0, 0}, 0);
    EXPECT_FALSE(util::formatRfc3339(t).has_value());
    t = util::fromCivil({2024, 1, 1, 0, 0, 0, 0}, 24 * 3600);
    EXPECT_FALSE(util::formatRfc3339(t).has_value());
}

TEST(Base64, EncodeDecode) {
    const struct { std::string plain, coded; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::base64Encode(c.plain), c.coded);
        EXPECT_EQ(util::base64Decode(c.coded).value(), c.plain);
    }
    EXPECT_EQ(util::base64Decode("Zm9v\r\nYmFy\n").value(), "foobar");
}

TEST(Base64, ErrorsNameThePosition) {
    const struct { const char* in; const char* err; } cases[] = {
        {"Zm9v!A==", "illegal base64 data at input byte 4"},
        {"Zg=", "illegal base64 data at input byte 3"},
        {"Zg==Zg==", "illegal base64 data at input byte 4"},
        {"Z===", "illegal base64 data at input byte 1"},
        {"Zm9-", "illegal base64 data at input byte 3"},
    };
    for (const auto& c : cases) {
        auto r = util::base64Decode(c.in);
        ASSERT_FALSE(r.has_value()) << c.in;
        EXPECT_EQ(r.error().message(), c.err) << c.in;
    }
}

TEST(Uuid, VersionFourLowerCase) {
    const std::string a = util::newUuidV4(), b = util::newUuidV4();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

}  // namespace
