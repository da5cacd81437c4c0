/*
 * Copies one metadata row into the program's own record, field by field. The by-value form starts
 * from an empty record and passes it to the other, which fills a record the caller may use again
 * for row after row.
 */
#include "cli/jobs/metadata_conversion.hpp"

#include <utility>

#include "util/timestamp.hpp"

namespace cli {

output::Invoice toInvoice(client::KsefInvoiceMetadata row) {
    output::Invoice invoice;
    toInvoice(std::move(row), invoice);
    return invoice;
}

void toInvoice(client::KsefInvoiceMetadata&& row, output::Invoice& invoice) {
    // The row's texts are moved out from here on, so the caller must not rely on them after the
    // call.
    invoice.IssueDate = std::move(row.IssueDate);
    util::formatRfc3339Micros(row.PermanentStorageDate, invoice.PermanentStorageDate);
    util::formatRfc3339Micros(row.AcquisitionDate, invoice.AcquisitionDate);
    invoice.KsefNumber = std::move(row.KsefNumber);
    invoice.InvoiceNumber = std::move(row.InvoiceNumber);
    // The seller's identifier goes straight into Nip, while the buyer's goes into a nested
    // Identifier, whose type is not set here.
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
}

}  // namespace cli
