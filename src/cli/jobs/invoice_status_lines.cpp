/*
 * Turns the service's answer about one invoice into text lines, prints them and hands the same
 * record to the run's report when there is one. Building the lines is kept apart from printing
 * them, so the texts can be had without any output.
 */
#include "cli/jobs/invoice_status_lines.hpp"

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/jobs/run_report.hpp"
#include "cli/journal/job.hpp"

namespace cli {

std::string formatAcquisitionDate(const std::optional<util::Timestamp>& time) {
    return util::formatWithZone(time.value_or(util::Timestamp{}));
}

std::vector<std::string> invoiceInfoLines(const client::InvoiceInfo& info) {
    std::vector<std::string> lines{
        fmt::format("Invoice status code:        {}", info.Status.Code),
        fmt::format("Invoice status description: {}", info.Status.Description),
        fmt::format("Invoice status details:     {}", info.Status.Details.value_or("")),
    };
    // Only an accepted invoice has a number and date to print.
    if (!journal::isAccepted(info.Status.Code)) return lines;
    // These labels are padded to 26 characters and the three above to 28, so values line up within
    // each group but not across both.
    lines.push_back(fmt::format("Invoice number:           {}", info.InvoiceNumber.value_or("")));
    lines.push_back(fmt::format("Invoice KSeF number:      {}", info.KsefNumber.value_or("")));
    lines.push_back(fmt::format("Invoice acquisition date: {}", formatAcquisitionDate(info.AcquisitionDate)));
    return lines;
}

void printInvoiceInfo(const client::InvoiceInfo& info) {
    for (const auto& line : invoiceInfoLines(info)) msg(line);
    if (RunReport* report = runReport()) report->invoiceStatus(info);
}

}  // namespace cli
