// Command-line dates and the date range, in two time zones with summer time rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/common/dates.hpp"
#include "unit/cli/common/zone.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {
namespace {

// Formats for comparison. A failure turns into a text that matches no expected time, so the check
// fails with the reason in its output.
std::string rfc3339(const util::Timestamp& t) {
    auto s = util::formatRfc3339(t);
    return s ? *s : "format failed: " + s.error().message();
}

// A text that does not parse fails the test but yields a zero Timestamp, so the remaining rows are
// still checked.
util::Timestamp at(const char* text) {
    auto t = util::parseRfc3339(text);
    EXPECT_TRUE(t.has_value()) << text;
    return t.value_or(util::Timestamp{});
}

struct ParseRow {
    const char* date;
    const char* timeOfDay;
    const char* expected;  // RFC 3339 with the local offset of that instant
};

// One run of the LocalDates tests: the zone to run in and rows whose expected offsets belong to
// that zone.
struct ZoneCase {
    const char* zone;
    std::vector<ParseRow> rows;
};

class LocalDates : public ::testing::TestWithParam<ZoneCase> {
protected:
    // As a member it is in place before the test body starts and goes when the fixture is
    // destroyed after it. GetParam() can already be read while the fixture is being built.
    zone_test::ScopedZone zone_{GetParam().zone};
};

TEST_P(LocalDates, ParseInTheLocalZone) {
    for (const auto& row : GetParam().rows) {
        SCOPED_TRACE(std::string(row.date) + " " + row.timeOfDay);
        const auto t = parseDateTime(row.date, row.timeOfDay);
        // Has to be fatal: the lines below dereference t.
        ASSERT_TRUE(t.has_value()) << t.error().message();
        EXPECT_EQ(rfc3339(*t), row.expected);
        // The day printed back is the day given, even at one second before midnight.
        EXPECT_EQ(util::formatDate(*t), row.date);
    }
}

// The layout is exactly YYYY-MM-DD and HH:MM:SS, and the day must exist in its month. Nothing is
// trimmed, padded or rolled over, so 2026-02-30 is an error and does not become 2 March.
TEST_P(LocalDates, RejectAnythingButTheStrictLayout) {
    // 2100-02-29 is refused because a century is a leap year only when 400 divides it. The last
    // entry gives its length, 11, so that the NUL after the ten date characters belongs to the
    // string; without the length the text would end before it and be a valid date.
    const std::vector<std::string> bad{"2026-3-1",
                                       "2026-02-30",
                                       "2026-02-29",
                                       "2026-03-01T00:00:00",
                                       "2026-03-01 00:00:00",
                                       " 2026-03-01",
                                       "2026-03-01 ",
                                       "2026-13-01",
                                       "2026-00-10",
                                       "2026-01-00",
                                       "2026-01-32",
                                       "",
                                       "20260-01-01",
                                       "226-01-01",
                                       "2026/01/01",
                                       "2026-01-1a",
                                       "+026-01-01",
                                       "2026-04-31",
                                       "2026-06-31",
                                       "2026-09-31",
                                       "2026-11-31",
                                       "2100-02-29",
                                       "2026-01-01\n",
                                       std::string("2026-01-01\0", 11)};
    for (const auto& date : bad) {
        SCOPED_TRACE("date \"" + date + "\"");
        EXPECT_FALSE(parseDateTime(date, "00:00:00").has_value());
        EXPECT_FALSE(parseDateTime(date, "23:59:59").has_value());
    }
    // The date used here is valid, so each refusal comes from the time alone. 23:59:60 shows that
    // a leap second is not accepted.
    for (const char* timeOfDay : {"24:00:00", "23:60:00", "23:59:60", "0:00:00", "00:00", "00:00:00 "}) {
        SCOPED_TRACE(std::string("time \"") + timeOfDay + "\"");
        EXPECT_FALSE(parseDateTime("2026-03-01", timeOfDay).has_value());
    }
}

// 2026 is not divisible by 4, 2028 is, and 2000 is a leap year because 400 divides it.
TEST_P(LocalDates, LeapDays) {
    EXPECT_FALSE(parseDateTime("2026-02-29", "00:00:00").has_value());
    EXPECT_TRUE(parseDateTime("2028-02-29", "00:00:00").has_value());
    EXPECT_TRUE(parseDateTime("2000-02-29", "23:59:59").has_value());
}

// The cap drops the .75 and goes back ten seconds, to 11:59:50Z. Its offset comes from the local
// zone at that instant, not from the Z of the inputs: 13:59:50+02:00 in Warsaw, 08:59:50-03:00 in
// Sao Paulo.
TEST_P(LocalDates, CapCarriesTheLocalZone) {
    const util::Timestamp now = at("2026-07-10T12:00:00.75Z");
    const util::Timestamp capped = capFutureToNow(at("2026-07-12T12:00:00Z"), now);
    EXPECT_EQ(capped.unixSeconds, now.unixSeconds - 10);
    EXPECT_EQ(capped.nanos, 0);
    EXPECT_EQ(capped.offsetSeconds, util::platform::localOffsetAt(capped.unixSeconds));
}

// Uses the overloads that take no current time. The clock moves on between the calls, so the
// checks rest on order and wide margins instead of exact values.
TEST_P(LocalDates, ClockOverloadsNeverReachTheFuture) {
    const util::Timestamp now = util::platform::now();
    // The last second of today lies after the cap, which is ten seconds before now, so it gets cut
    // even when the test runs just before midnight.
    const auto end = parseDateTime(util::formatDate(now), "23:59:59");
    ASSERT_TRUE(end);
    const util::Timestamp capped = capFutureToNow(*end);
    // The ten seconds taken off are what makes this strict comparison hold, even within the same
    // clock tick.
    EXPECT_TRUE(before(capped, util::platform::now()));
    EXPECT_EQ(capped.nanos, 0);
    const util::Timestamp twoDaysAgo{now.unixSeconds - 2 * 86400, 0, now.offsetSeconds};
    EXPECT_TRUE(validRange(twoDaysAgo, capped));
    // A whole day ahead leaves ample room, so the time that passes before the check cannot turn
    // this into a past instant.
    const util::Timestamp tomorrow{now.unixSeconds + 86400, 0, now.offsetSeconds};
    EXPECT_FALSE(validRange(twoDaysAgo, tomorrow));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalDates,
    ::testing::Values(ZoneCase{"Europe/Warsaw",
                               {
                                   {"2026-03-01", "00:00:00", "2026-03-01T00:00:00+01:00"},
                                   {"2026-03-01", "23:59:59", "2026-03-01T23:59:59+01:00"},
                                   // Summer time starts at 02:00 on 29 March 2026: a day of 23 hours.
                                   {"2026-03-29", "00:00:00", "2026-03-29T00:00:00+01:00"},
                                   {"2026-03-29", "23:59:59", "2026-03-29T23:59:59+02:00"},
                                   // And ends at 03:00 on 25 October 2026: a day of 25 hours.
                                   {"2026-10-25", "00:00:00", "2026-10-25T00:00:00+02:00"},
                                   {"2026-10-25", "23:59:59", "2026-10-25T23:59:59+01:00"},
                                   {"2026-07-01", "00:00:00", "2026-07-01T00:00:00+02:00"},
                                   {"2028-02-29", "23:59:59", "2028-02-29T23:59:59+01:00"},
                                   {"2026-12-31", "23:59:59", "2026-12-31T23:59:59+01:00"},
                               }},
                      ZoneCase{"America/Sao_Paulo",
                               {
                                   {"2026-03-01", "00:00:00", "2026-03-01T00:00:00-03:00"},
                                   {"2026-03-01", "23:59:59", "2026-03-01T23:59:59-03:00"},
                                   {"2026-07-01", "00:00:00", "2026-07-01T00:00:00-03:00"},
                                   // Summer time here began at midnight (4 November 2018): local midnight did
                                   // not exist, and the day starts at 01:00 summer time, the same instant as
                                   // midnight read in standard time.
                                   {"2018-11-04", "00:00:00", "2018-11-04T01:00:00-02:00"},
                                   {"2018-11-04", "23:59:59", "2018-11-04T23:59:59-02:00"},
                                   {"2018-11-03", "23:59:59", "2018-11-03T23:59:59-03:00"},
                                   {"2028-02-29", "00:00:00", "2028-02-29T00:00:00-03:00"},
                               }}),
    [](const ::testing::TestParamInfo<ZoneCase>& param) {
        // A slash is not allowed in a parameterized test's name, so Europe/Warsaw becomes
        // Europe_Warsaw.
        std::string name = param.param.zone;
        for (auto& c : name)
            if (c == '/') c = '_';
        return name;
    });

// A range is valid when from is not after to and to is not after now. Equality is allowed at both
// places, and offsets play no part beyond fixing the instant.
TEST(ValidRange, ComparesInstants) {
    const util::Timestamp now = at("2026-03-10T12:00:00Z");
    struct Row {
        const char* name;
        const char* from;
        const char* to;
        bool valid;
    };
    // The first from, midnight at +01:00, is 23:00Z on 28 February. 20:00-03:00 is that same
    // instant and 21:00-03:00 is an hour later, so both pass. 00:30+02:00 is 22:30Z, half an hour
    // earlier, and fails although it reads later.
    const std::vector<Row> rows{
        {"ordered, in the past", "2026-03-01T00:00:00+01:00", "2026-03-05T23:59:59+01:00", true},
        {"equal instants in the past", "2026-03-01T00:00:00+01:00", "2026-03-01T00:00:00+01:00", true},
        {"equal instants, different offsets", "2026-03-01T00:00:00+01:00", "2026-02-28T20:00:00-03:00", true},
        {"to looks earlier but is later", "2026-03-01T00:00:00+01:00", "2026-02-28T21:00:00-03:00", true},
        {"to looks later but is earlier", "2026-03-01T00:00:00+01:00", "2026-03-01T00:30:00+02:00", false},
        {"from after to", "2026-03-05T00:00:00Z", "2026-03-04T23:59:59Z", false},
        {"to equal to now", "2026-03-01T00:00:00Z", "2026-03-10T12:00:00Z", true},
        {"to one second ahead", "2026-03-01T00:00:00Z", "2026-03-10T12:00:01Z", false},
        {"to a nanosecond ahead", "2026-03-01T00:00:00Z", "2026-03-10T12:00:00.000000001Z", false},
        {"from in the future", "2026-03-11T00:00:00Z", "2026-03-12T00:00:00Z", false},
        {"both equal to now", "2026-03-10T12:00:00Z", "2026-03-10T12:00:00Z", true},
        {"a year long", "2025-01-01T00:00:00Z", "2026-01-01T00:00:00Z", true},
    };
    for (const auto& row : rows) EXPECT_EQ(validRange(at(row.from), at(row.to), now), row.valid) << row.name;
}

// The .999 of now is dropped before ten seconds are taken off, so the cap is 11:59:50Z. That is
// 12:59:50+01:00 in Warsaw, the zone set here because the offset of a capped time depends on it.
TEST(CapFutureToNow, CutsBackToTenSecondsBeforeTheCurrentSecond) {
    zone_test::ScopedZone zone("Europe/Warsaw");
    const util::Timestamp now = at("2026-03-10T12:00:00.999Z");
    struct Row {
        const char* name;
        const char* t;
        const char* expected;
    };
    // Only a time after the cap is replaced. 08:59:50-03:00 is 11:59:50Z, exactly the cap, and
    // comes back with its own offset, while one nanosecond more is cut and takes the local one.
    // The zero time passes through unchanged.
    const std::vector<Row> rows{
        {"two days ahead", "2026-03-12T12:00:00Z", "2026-03-10T12:59:50+01:00"},
        {"today 23:59:59", "2026-03-10T23:59:59+01:00", "2026-03-10T12:59:50+01:00"},
        {"a nanosecond after the cap", "2026-03-10T11:59:50.000000001Z", "2026-03-10T12:59:50+01:00"},
        {"exactly the cap, kept with its own offset", "2026-03-10T08:59:50-03:00", "2026-03-10T08:59:50-03:00"},
        {"yesterday 23:59:59", "2026-03-09T23:59:59+01:00", "2026-03-09T23:59:59+01:00"},
        {"zero time", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
    };
    for (const auto& row : rows) EXPECT_EQ(rfc3339(capFutureToNow(at(row.t), now)), row.expected) << row.name;
}

// Shows what the cap means for a range that starts today: until ten seconds have passed since
// midnight, the capped end lies before the start.
TEST(CapFutureToNow, RangeFromTodayFailsInTheFirstTenSecondsAfterMidnight) {
    zone_test::ScopedZone zone("Europe/Warsaw");
    // parseDateTime reads local time, so the zone must be set first for from to be the midnight
    // that the +01:00 times below count from.
    const auto from = parseDateTime("2026-03-10", "00:00:00");
    const auto to = parseDateTime("2026-03-10", "23:59:59");
    ASSERT_TRUE(from && to);
    // Five seconds past midnight the cap is 23:59:50 of the day before, ten seconds earlier than
    // from, so the range is refused.
    const util::Timestamp early = at("2026-03-10T00:00:05+01:00");
    EXPECT_FALSE(validRange(*from, capFutureToNow(*to, early), early));
    // At ten seconds past midnight the cap is exactly 00:00:00, equal to from, and a range of
    // equal ends is valid.
    const util::Timestamp later = at("2026-03-10T00:00:10+01:00");
    EXPECT_TRUE(validRange(*from, capFutureToNow(*to, later), later));
}

}  // namespace
}  // namespace cli
