// The windows of a range since the last run: three local calendar months each, less a second,
// the last cut at the range's end; a range given without --since-last goes whole.
#include "cli/jobs/since_last.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/cli/common/zone.hpp"
#include "util/timestamp.hpp"

namespace cli {
namespace {

class RangeWindows : public ::testing::Test {
protected:
    zone_test::ScopedZone zone_{"Europe/Warsaw"};
};

util::Timestamp at(const char* rfc3339) { return util::parseRfc3339(rfc3339).value(); }
std::string text(const util::Timestamp& t) { return util::formatRfc3339(t).value(); }

TEST_F(RangeWindows, AWindowEndsThreeLocalMonthsLaterLessASecond) {
    struct Row {
        const char* from;
        const char* end;
    };
    const Row rows[] = {
        {"2026-07-15T10:00:00+02:00", "2026-10-15T09:59:59+02:00"},
        // Across the change to winter time the window is three months of the wall clock.
        {"2026-09-01T00:00:00+02:00", "2026-11-30T23:59:59+01:00"},
        // The day that the later month lacks becomes its last.
        {"2026-11-30T00:00:00+01:00", "2027-02-27T23:59:59+01:00"},
        {"2026-12-31T12:00:00+01:00", "2027-03-31T11:59:59+02:00"},
    };
    for (const auto& row : rows) EXPECT_EQ(text(windowEnd(at(row.from))), row.end) << row.from;
}

TEST_F(RangeWindows, AGapComesInConsecutiveWindowsOnlyWithSinceLast) {
    Options o;
    o.rangeFrom = at("2026-07-15T10:00:00+02:00");
    o.rangeTo = at("2026-12-19T13:00:00+01:00");
    const auto whole = rangeWindows(o);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].from, o.rangeFrom);
    EXPECT_EQ(whole[0].to, o.rangeTo);

    o.sinceLast = true;
    std::vector<std::string> got;
    for (const auto& w : rangeWindows(o)) got.push_back(text(w.from) + " " + text(w.to));
    EXPECT_EQ(got, (std::vector<std::string>{"2026-07-15T10:00:00+02:00 2026-10-15T09:59:59+02:00",
                                             "2026-10-15T10:00:00+02:00 2026-12-19T13:00:00+01:00"}));

    // A gap of three months less a second, or less, is one window.
    o.rangeTo = at("2026-10-15T09:59:59+02:00");
    EXPECT_EQ(rangeWindows(o).size(), 1u);
    o.rangeTo = at("2026-10-15T10:00:00+02:00");
    EXPECT_EQ(rangeWindows(o).size(), 2u);
}

}  // namespace
}  // namespace cli
