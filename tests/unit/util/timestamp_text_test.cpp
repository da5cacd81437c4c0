// The text forms of a time that the program writes beside RFC 3339.
#include <gtest/gtest.h>

#include <string>

#include "util/timestamp.hpp"

namespace {

util::Timestamp at(const std::string& rfc3339) {
    auto t = util::parseRfc3339(rfc3339);
    EXPECT_TRUE(t.has_value()) << rfc3339;
    return t.value_or(util::Timestamp{});
}

TEST(FormatRfc3339Micros, SixFractionDigitsCutAndANumericOffset) {
    struct Case {
        const char* in;
        const char* out;
    };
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
    for (const auto& c : cases) EXPECT_EQ(util::formatRfc3339Micros(at(c.in)), c.out) << c.in;
    // The zero time of a missing value, and a year beyond four digits.
    EXPECT_EQ(util::formatRfc3339Micros(util::Timestamp{}), "0001-01-01T00:00:00.000000+00:00");
    EXPECT_EQ(util::formatRfc3339Micros(util::Timestamp{.unixSeconds = 253402300800}),
              "10000-01-01T00:00:00.000000+00:00");
}

TEST(FormatRfc3339Micros, KeepsTheOffsetTheTimeCameWith) {
    // The same instant in two offsets keeps its own wall-clock time in each.
    EXPECT_EQ(util::formatRfc3339Micros(at("2025-03-30T00:30:00.5Z")), "2025-03-30T00:30:00.500000+00:00");
    EXPECT_EQ(util::formatRfc3339Micros(at("2025-03-30T02:30:00.5+02:00")), "2025-03-30T02:30:00.500000+02:00");
}

TEST(FormatDate, UsesTheTimestampsOwnOffset) {
    // 23:59:59 at +01:00 is 22:59:59 UTC; at -03:00 it is 02:59:59 UTC the next day.
    EXPECT_EQ(util::formatDate(at("2026-03-01T23:59:59+01:00")), "2026-03-01");
    EXPECT_EQ(util::formatDate(at("2026-03-01T23:59:59-03:00")), "2026-03-01");
    EXPECT_EQ(util::formatDate(at("2026-03-02T00:00:00+14:00")), "2026-03-02");
    EXPECT_EQ(util::formatDate(at("0999-01-05T00:00:00Z")), "0999-01-05");
}

}  // namespace
