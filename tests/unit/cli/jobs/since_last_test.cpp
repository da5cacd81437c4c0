// The windows of a range since the last run: three local calendar months each, less a second,
// the last cut at the range's end; a range given without --since-last goes whole.
#include "cli/jobs/since_last.hpp"

#include <gtest/gtest.h>

#include <optional>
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

// The chain of a place, from the runs saved into it (dated in the past), in the order they
// were started: it moves only by a run that starts at or before its end.
TEST_F(RangeWindows, TheChainOfAPlaceMovesOnlyByARunThatStartsAtOrBeforeItsEnd) {
    const auto run = [](const char* from, const char* to) {
        journal::Job job;
        job.rangeFrom = from;
        job.rangeTo = to;
        return job;
    };
    const auto daily = run("2026-12-09T00:00:00+01:00", "2026-12-10T12:00:00+01:00");
    struct Row {
        const char* name;
        std::vector<journal::Job> saved;
        std::optional<std::string> end;
    };
    const std::vector<Row> rows{
        {"no run", {}, std::nullopt},
        {"one run", {daily}, "2026-12-10T12:00:00+01:00"},
        {"the next daily run",
         {daily, run("2026-12-09T12:00:00+01:00", "2026-12-11T12:00:00+01:00")},
         "2026-12-11T12:00:00+01:00"},
        {"a manual run of a later range",
         {daily, run("2027-01-01T00:00:00+01:00", "2027-01-04T23:59:59+01:00")},
         "2026-12-10T12:00:00+01:00"},
        {"a later range, then the gap filled",
         {daily, run("2027-01-01T00:00:00+01:00", "2027-01-04T23:59:59+01:00"),
          run("2026-12-09T12:00:00+01:00", "2027-01-01T00:00:00+01:00")},
         "2027-01-04T23:59:59+01:00"},
        {"a manual run that covers the end",
         {daily, run("2026-11-01T00:00:00+01:00", "2026-12-20T23:59:59+01:00")},
         "2026-12-20T23:59:59+01:00"},
        {"a manual run of an earlier range",
         {daily, run("2026-11-01T00:00:00+01:00", "2026-11-30T23:59:59+01:00")},
         "2026-12-10T12:00:00+01:00"},
        {"the next window, a second after the end",
         {daily, run("2026-12-10T12:00:01+01:00", "2027-01-05T10:00:00+01:00")},
         "2027-01-05T10:00:00+01:00"},
        {"two seconds after the end",
         {daily, run("2026-12-10T12:00:02+01:00", "2027-01-05T10:00:00+01:00")},
         "2026-12-10T12:00:00+01:00"},
        {"a run whose range cannot be read", {run("", ""), daily}, "2026-12-10T12:00:00+01:00"},
    };
    for (const Row& row : rows) {
        const auto end = chainEnd(row.saved);
        ASSERT_EQ(end.has_value(), row.end.has_value()) << row.name;
        if (end) {
            EXPECT_EQ(end->unixSeconds, at(row.end->c_str()).unixSeconds) << row.name;
        }
    }
}

}  // namespace
}  // namespace cli
