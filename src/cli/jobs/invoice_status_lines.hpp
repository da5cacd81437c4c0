#pragma once
// The status lines of one uploaded invoice, shared by the invoice and the batch upload.
#include <optional>
#include <string>
#include <vector>

#include "client/model_invoice_info.hpp"
#include "util/timestamp.hpp"

namespace cli {

// The acquisition date in util::formatWithZone's form ("2026-03-05 09:15:30.25 +0100 CET");
// an absent time reads as the zero time, "0001-01-01 00:00:00 +0000 UTC".
std::string formatAcquisitionDate(const std::optional<util::Timestamp>& time);

// Three lines (status code, description, details), and three more (invoice number, KSeF
// number, acquisition date) when the status code is 200.
std::vector<std::string> invoiceInfoLines(const client::InvoiceInfo& info);

// invoiceInfoLines through msg; the run's report keeps the invoice.
void printInvoiceInfo(const client::InvoiceInfo& info);

}  // namespace cli
