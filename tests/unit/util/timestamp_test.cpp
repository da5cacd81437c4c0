#include <gtest/gtest.h>

#include "util/timestamp.hpp"

namespace {

TEST(Timestamp, RoundTripsKeepingOffset) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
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
    for (const char* bad :
         {"2024-02-30T00:00:00Z", "2024-1-01T00:00:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00",
          "2024-01-01T00:00:00.Z", "2024-01-01T24:00:00Z", "2024-01-01T00:00:00+1:00", "2024-01-01T00:00:00Zx",
          "2024-01-01t00:00:00Z", "2024-01-01T00:00:00z", ""}) {
        EXPECT_FALSE(util::parseRfc3339(bad).has_value()) << bad;
    }
}

TEST(Timestamp, UnwritableRangeFails) {
    util::Timestamp t = util::fromCivil({10000, 1, 1, 0, 0, 0, 0}, 0);
    EXPECT_FALSE(util::formatRfc3339(t).has_value());
    t = util::fromCivil({2024, 1, 1, 0, 0, 0, 0}, 24 * 3600);
    EXPECT_FALSE(util::formatRfc3339(t).has_value());
}

}  // namespace
