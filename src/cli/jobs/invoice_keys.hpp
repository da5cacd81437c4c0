#pragma once
// KSeF's duplicate keys of the invoices an upload's file holds, for the guard against sending
// one invoice twice (invoice/duplicate_key.hpp): one for an FA(3) invoice, one per FA(3) entry
// of a ZIP batch, none for any other file.
#include <string>
#include <string_view>
#include <vector>

#include "cli/journal/invoice_key.hpp"

namespace cli {

std::vector<journal::InvoiceKey> invoiceKeys(std::string_view bytes);
// The batch's archive is read entry by entry; of one that cannot be read (whose upload reports
// why, or which the service refuses) the keys of the entries read before.
std::vector<journal::InvoiceKey> batchKeys(const std::string& path);

}  // namespace cli
