// The Retry-After header: seconds, an HTTP date before or after now, and what is not either.
#include "client/retry_after.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t kNow = 784111777;
constexpr std::int64_t kThirtyYears = std::int64_t{30} * 366 * 24 * 3600;

struct Row {
    const char* name;
    std::string value;
    std::int64_t now;
    std::optional<std::int64_t> seconds;  // none: not a Retry-After value
};

class RetryAfter : public ::testing::TestWithParam<Row> {};

TEST_P(RetryAfter, Parses) {
    const Row& row = GetParam();
    const auto wait = client::parseRetryAfter(row.value, row.now);
    ASSERT_EQ(wait.has_value(), row.seconds.has_value()) << row.value;
    if (wait) {
        EXPECT_EQ(wait->count(), *row.seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryAfter,
    ::testing::Values(Row{"Seconds", "30", kNow, 30}, Row{"Zero", "0", kNow, 0},
                      Row{"SecondsWithBlanks", " 120\t", kNow, 120}, Row{"TooLongIsStillAWait", "3600", kNow, 3600},
                      Row{"HugeIsCapped", "99999999999999999999999", kNow, kThirtyYears},
                      Row{"DateNow", "Sun, 06 Nov 1994 08:49:37 GMT", kNow, 0},
                      Row{"DateInTheFuture", "Sun, 06 Nov 1994 08:51:07 GMT", kNow, 90},
                      Row{"DateNextDay", "Mon, 07 Nov 1994 08:49:37 GMT", kNow, 86400},
                      Row{"DateInThePastAsksForNone", "Sun, 06 Nov 1994 08:00:00 GMT", kNow, 0},
                      Row{"LeapYearDay", "Thu, 29 Feb 1996 00:00:00 GMT", kNow, 825552000 - kNow},
                      Row{"Empty", "", kNow, std::nullopt}, Row{"Garbage", "soon", kNow, std::nullopt},
                      Row{"Negative", "-5", kNow, std::nullopt}, Row{"Fraction", "1.5", kNow, std::nullopt},
                      Row{"Signed", "+5", kNow, std::nullopt},
                      Row{"WrongDayName", "Mon, 06 Nov 1994 08:49:37 GMT", kNow, std::nullopt},
                      Row{"NoSuchDate", "Fri, 31 Feb 1995 08:49:37 GMT", kNow, std::nullopt},
                      Row{"OtherZone", "Sun, 06 Nov 1994 08:49:37 UTC", kNow, std::nullopt},
                      Row{"Rfc850Form", "Sunday, 06-Nov-94 08:49:37 GMT", kNow, std::nullopt},
                      Row{"AsctimeForm", "Sun Nov  6 08:49:37 1994", kNow, std::nullopt},
                      Row{"BadHour", "Sun, 06 Nov 1994 24:49:37 GMT", kNow, std::nullopt},
                      Row{"LowerCaseMonth", "Sun, 06 nov 1994 08:49:37 GMT", kNow, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
