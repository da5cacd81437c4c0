/*
 * Builds the text that shows one invoice's outcome and prints it line by line. invoiceInfoLines
 * returns the lines without printing them, and printInvoiceInfo sends them to the console. The
 * acquisition date is put together from the civil time, a trimmed fraction, the offset and a zone
 * name.
 */
#include "cli/commands/print_invoice_info.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "cli/common/console.hpp"
#include "util/platform.hpp"

namespace cli {

namespace {

// The code of an invoice that KSeF accepted; only then are its number and date printed.
constexpr std::int32_t kAccepted = 200;

// "+hhmm" / "-hhmm"; seconds of an offset are not shown.
std::string offsetText(std::int32_t offsetSeconds) {
    // The sign is written apart, so the division works on the magnitude: for -12600, 12600 / 3600
    // = 3 and 1800 / 60 = 30 give "-0330".
    const int magnitude = std::abs(offsetSeconds);
    return fmt::format("{}{:02d}{:02d}", offsetSeconds < 0 ? '-' : '+', magnitude / 3600,
                       magnitude % 3600 / 60);
}

std::string fractionText(std::int32_t nanos) {
    if (nanos == 0) return {};
    // Padding to nine digits keeps the place value before trailing zeros go: 120000000 becomes
    // ".12" and 5000000 becomes ".005". Zero has returned above, so a nonzero digit stops the
    // loop.
    std::string digits = fmt::format(".{:09d}", nanos);
    while (digits.back() == '0') digits.pop_back();
    return digits;
}

std::string zoneName(const util::Timestamp& t) {
    // "Z" names UTC itself; "+00:00" is only an offset, named like any other below.
    if (t.offsetSeconds == 0 && !t.numericOffset) return "UTC";
    // The local offset is looked up at the time's own instant, not at the present one, since it
    // can change over the year.
    if (t.offsetSeconds == util::platform::localOffsetAt(t.unixSeconds))
        return util::platform::localZoneAbbreviationAt(t.unixSeconds);
    return offsetText(t.offsetSeconds);
}

}  // namespace

std::string formatAcquisitionDate(const std::optional<util::Timestamp>& time) {
    // A missing date is printed as a default Timestamp, not left blank.
    const util::Timestamp t = time.value_or(util::Timestamp{});
    const util::CivilTime c = util::civil(t);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}{} {} {}", c.year, c.month, c.day,
                       c.hour, c.minute, c.second, fractionText(t.nanos), offsetText(t.offsetSeconds),
                       zoneName(t));
}

std::vector<std::string> invoiceInfoLines(const client::InvoiceInfo& info) {
    std::vector<std::string> lines{
        fmt::format("Invoice status code:        {}", info.Status.Code),
        fmt::format("Invoice status description: {}", info.Status.Description),
        fmt::format("Invoice status details:     {}", info.Status.Details.value_or("")),
    };
    if (info.Status.Code != kAccepted) return lines;
    lines.push_back(fmt::format("Invoice number:           {}", info.InvoiceNumber.value_or("")));
    lines.push_back(fmt::format("Invoice KSeF number:      {}", info.KsefNumber.value_or("")));
    lines.push_back(fmt::format("Invoice acquisition date: {}", formatAcquisitionDate(info.AcquisitionDate)));
    return lines;
}

void printInvoiceInfo(const client::InvoiceInfo& info) {
    for (const auto& line : invoiceInfoLines(info)) msg(line);
}

}  // namespace cli
