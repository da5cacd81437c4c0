// The status lines of an uploaded invoice and the form of its acquisition date.
#include "cli/jobs/invoice_status_lines.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the texts that tell a user what became of an uploaded invoice: first the date form by
// itself, then the lines that contain it, then their printing. The zone name in a date depends on
// the TZ of the process, so tests expecting a local name hold an InZone while they format. Code
// 200 yields six lines and the other codes tried yield three. at() turns RFC 3339 text into the
// input times; text it can't parse is reported and replaced by a default timestamp, so the test
// runs on.
util::Timestamp at(const char* text) {
    auto t = util::parseRfc3339(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(util::Timestamp{});
}

// Runs the test under one time zone and puts the previous one back afterwards.
class InZone {
public:
    // TZ belongs to the whole process, so two of these must not overlap on different threads.
    // Nested ones unwind correctly, because each restores what it found.
    explicit InZone(const char* zone) {
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ; changing the variable alone need not reach its
        // zone data.
        tzset();
    }
    // A variable that was absent is removed again and not set to "": an empty TZ means UTC, an
    // absent one the system's own zone.
    ~InZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back at the end of its own life, while the test might still
    // need the new one.
    InZone(const InZone&) = delete;
    InZone& operator=(const InZone&) = delete;

private:
    // Empty when TZ was not set at all, which differs from its being set to an empty string.
    std::optional<std::string> saved_;
};

struct DateRow {
    const char* zone;
    const char* sent;  // nullptr: absent
    // Date, time, fraction without trailing zeros, numeric offset, then the zone name or the
    // offset once more.
    const char* shown;
};

class AcquisitionDate : public ::testing::TestWithParam<DateRow> {};

TEST_P(AcquisitionDate, Form) {
    const DateRow& row = GetParam();
    InZone zone(row.zone);
    // An absent time has a form of its own, the first instant of year 1 in UTC, whatever the local
    // zone.
    const auto time = row.sent ? std::optional(at(row.sent)) : std::nullopt;
    EXPECT_EQ(cli::formatAcquisitionDate(time), row.shown) << row.zone << " " << (row.sent ? row.sent : "absent");
}

// The last word is the local zone's name if the offset is the one in force locally at that very
// time, otherwise the offset repeated. In Warsaw +01:00 in March gives CET, while -03:00 gives
// "-0300". Sao Paulo's own zone name is numeric, so "-0300 -03" means a local match and "-0200
// -0200" means none. A time written with Z reads UTC even in London in winter. Fractions lose
// their trailing zeros: .250 becomes .25 and .100 becomes .1. The zone names have to exist in the
// system's zone database.
const DateRow kDates[] = {
    {"Europe/Warsaw", "2026-03-05T09:15:30Z", "2026-03-05 09:15:30 +0000 UTC"},
    {"Europe/Warsaw", "2026-03-05T09:15:30.25Z", "2026-03-05 09:15:30.25 +0000 UTC"},
    {"Europe/Warsaw", "2026-03-05T09:15:30.250+01:00", "2026-03-05 09:15:30.25 +0100 CET"},
    {"Europe/Warsaw", "2026-07-05T23:59:59.123456789+02:00", "2026-07-05 23:59:59.123456789 +0200 CEST"},
    // The local offset is +0200 in July: +0100 is some other zone.
    {"Europe/Warsaw", "2026-07-05T10:00:00+01:00", "2026-07-05 10:00:00 +0100 +0100"},
    {"Europe/Warsaw", "2026-03-05T09:15:30.000000001-03:00", "2026-03-05 09:15:30.000000001 -0300 -0300"},
    {"Europe/Warsaw", "2026-03-05T09:15:30+05:45", "2026-03-05 09:15:30 +0545 +0545"},
    {"Europe/Warsaw", "2026-03-05T09:15:30.5-00:30", "2026-03-05 09:15:30.5 -0030 -0030"},
    {"Europe/Warsaw", nullptr, "0001-01-01 00:00:00 +0000 UTC"},
    // "+00:00" is a fixed offset, not UTC: named by the local zone only where it is local.
    {"Europe/Warsaw", "2026-03-05T09:15:30+00:00", "2026-03-05 09:15:30 +0000 +0000"},
    {"Europe/London", "2026-01-05T09:15:30+00:00", "2026-01-05 09:15:30 +0000 GMT"},
    {"Europe/London", "2026-07-05T09:15:30+00:00", "2026-07-05 09:15:30 +0000 +0000"},
    {"Europe/London", "2026-01-05T09:15:30Z", "2026-01-05 09:15:30 +0000 UTC"},
    {"America/Sao_Paulo", "2026-03-05T09:15:30-03:00", "2026-03-05 09:15:30 -0300 -03"},
    {"America/Sao_Paulo", "2026-03-05T09:15:30.100-03:00", "2026-03-05 09:15:30.1 -0300 -03"},
    // Summer time of 2018 in Sao Paulo: -02 was local then.
    {"America/Sao_Paulo", "2018-12-01T10:00:00-02:00", "2018-12-01 10:00:00 -0200 -02"},
    {"America/Sao_Paulo", "2026-12-01T10:00:00-02:00", "2026-12-01 10:00:00 -0200 -0200"},
    {"America/Sao_Paulo", "2026-03-05T09:15:30.25+01:00", "2026-03-05 09:15:30.25 +0100 +0100"},
    {"America/Sao_Paulo", "2026-03-05T09:15:30Z", "2026-03-05 09:15:30 +0000 UTC"},
    {"America/Sao_Paulo", nullptr, "0001-01-01 00:00:00 +0000 UTC"},
};

INSTANTIATE_TEST_SUITE_P(Zones, AcquisitionDate, ::testing::ValuesIn(kDates));

// The description follows the code: 200 reads as accepted, every other value as rejected. Fields
// outside Status keep their defaults until a test sets them.
client::InvoiceInfo info(std::int32_t code, std::optional<std::string> details) {
    client::InvoiceInfo i;
    i.Status.Code = code;
    i.Status.Description = code == 200 ? "Invoice accepted" : "Invoice rejected";
    i.Status.Details = std::move(details);
    return i;
}

TEST(InvoiceInfoLines, AcceptedInvoiceHasSixLines) {
    // The expected "CET" appears only while +01:00 is the local offset on that March day.
    InZone zone("Europe/Warsaw");
    auto i = info(200, std::nullopt);
    i.InvoiceNumber = "FV/12/2026";
    i.KsefNumber = "5260250274-20260305-0A1B2C3D4E5F-7A";
    i.AcquisitionDate = at("2026-03-05T09:15:30.120+01:00");
    // The ordinal, the storage date, the mode and the extensions are filled in to show that they
    // add no line.
    i.Ordinal = 3;
    i.PermanentStorageDate = at("2026-03-06T00:00:00Z");
    i.InvoicingMode = "Online";
    i.Status.Extensions = std::vector<client::StatusInfoAttribute>{};
    // Values start after 28 characters in the three status lines and after 26 in the other three.
    // Absent details still leave their label with its padding, so the trailing blanks count.
    EXPECT_EQ(cli::invoiceInfoLines(i), (std::vector<std::string>{
                                            "Invoice status code:        200",
                                            "Invoice status description: Invoice accepted",
                                            "Invoice status details:     ",
                                            "Invoice number:           FV/12/2026",
                                            "Invoice KSeF number:      5260250274-20260305-0A1B2C3D4E5F-7A",
                                            "Invoice acquisition date: 2026-03-05 09:15:30.12 +0100 CET",
                                        }));
}

TEST(InvoiceInfoLines, AcceptedInvoiceWithoutOptionalFields) {
    // Needs no InZone, because the absent date has the same form in every zone. Missing fields
    // shorten no list: all six labels stay.
    EXPECT_EQ(cli::invoiceInfoLines(info(200, "ok")), (std::vector<std::string>{
                                                          "Invoice status code:        200",
                                                          "Invoice status description: Invoice accepted",
                                                          "Invoice status details:     ok",
                                                          "Invoice number:           ",
                                                          "Invoice KSeF number:      ",
                                                          "Invoice acquisition date: 0001-01-01 00:00:00 +0000 UTC",
                                                      }));
}

TEST(InvoiceInfoLines, OtherCodesHaveThreeLines) {
    struct Case {
        std::int32_t code;
        std::optional<std::string> details;
        const char* detailsLine;
    };
    // 0 and -200 show that only the exact value 200 opens the longer form, not its absence or its
    // magnitude.
    const Case cases[] = {
        {450, "P_2: missing element", "Invoice status details:     P_2: missing element"},
        {400, std::nullopt, "Invoice status details:     "},
        {0, "zero", "Invoice status details:     zero"},
        {-200, std::nullopt, "Invoice status details:     "},
    };
    for (const auto& c : cases) {
        auto i = info(c.code, c.details);
        // Filled in so that the three missing lines are due to the code and not to empty fields.
        i.InvoiceNumber = "FV/1";
        i.KsefNumber = "5260250274-20260305-0A1B2C3D4E5F-7A";
        i.AcquisitionDate = at("2026-03-05T09:15:30Z");
        EXPECT_EQ(cli::invoiceInfoLines(i), (std::vector<std::string>{
                                                "Invoice status code:        " + std::to_string(c.code),
                                                "Invoice status description: Invoice rejected",
                                                c.detailsLine,
                                            }))
            << c.code;
    }
}

// The last line ends in a newline as well, so whatever is printed next starts on a line of its
// own.
TEST(InvoiceInfoLines, PrintedThroughStandardOutput) {
    auto i = info(450, "bad");
    ::testing::internal::CaptureStdout();
    cli::printInvoiceInfo(i);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Invoice status code:        450\n"
              "Invoice status description: Invoice rejected\n"
              "Invoice status details:     bad\n");
}

}  // namespace
