/*
 * Turns one row of the metadata query into the record that is written out: toInvoice takes the row
 * by value, moves its texts over, copies the amounts and formats its two timestamps through
 * formatMetadataTime.
 */
#include "cli/commands/metadata_conversion.hpp"

#include <cstdlib>
#include <utility>

#include <fmt/compile.h>

namespace cli {

std::string formatMetadataTime(const util::Timestamp& t) {
    const util::CivilTime c = util::civil(t);
    const char sign = t.offsetSeconds < 0 ? '-' : '+';
    // The sign is split off first, so division and remainder work on a number that is not
    // negative: an offset of -12600 seconds gives 210 minutes, printed as "-03:30".
    const int offsetMinutes = std::abs(t.offsetSeconds) / 60;
    // Compiled once: every row of a download formats two of these.
    return fmt::format(FMT_COMPILE("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}{}{:02}:{:02}"), c.year, c.month, c.day, c.hour,
                       c.minute, c.second, c.nanos / 1000, sign, offsetMinutes / 60, offsetMinutes % 60);
}

output::Invoice toInvoice(client::KsefInvoiceMetadata row) {
    output::Invoice invoice;
    invoice.IssueDate = std::move(row.IssueDate);
    invoice.PermanentStorageDate = formatMetadataTime(row.PermanentStorageDate);
    invoice.AcquisitionDate = formatMetadataTime(row.AcquisitionDate);
    invoice.KsefNumber = std::move(row.KsefNumber);
    invoice.InvoiceNumber = std::move(row.InvoiceNumber);
    // The two parties are stored differently: the seller's identifier goes straight into Nip, the
    // buyer's into the Value of a nested Identifier.
    invoice.Seller.Nip = std::move(row.Seller.Identifier);
    invoice.Seller.Name = std::move(row.Seller.Name);
    invoice.Buyer.Identifier.Value = std::move(row.Buyer.Identifier);
    invoice.Buyer.Name = std::move(row.Buyer.Name);
    invoice.NetAmount = row.NetAmount;
    invoice.GrossAmount = row.GrossAmount;
    invoice.VatAmount = row.VatAmount;
    invoice.Currency = std::move(row.Currency);
    invoice.InvoicingMode = std::move(row.InvoicingMode);
    invoice.InvoiceType = std::move(row.InvoiceType);
    return invoice;
}

}  // namespace cli
