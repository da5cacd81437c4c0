#pragma once
// One row of the service's metadata query turned into the program's own metadata record,
// the form that the CSV and JSON files are written from.
#include <string>

#include "cli/output/metadata.hpp"
#include "client/model_ksef_invoice_metadata.hpp"
#include "util/timestamp.hpp"

namespace cli {

// t in its own offset as "yyyy-mm-ddThh:mm:ss.ffffff+hh:mm": always six fraction digits
// (microseconds, cut, not rounded) and a numeric offset, "+00:00" for UTC.
std::string formatMetadataTime(const util::Timestamp& t);

// The row's texts are moved into the record; the contractors' addresses and unknown keys
// are dropped, and the fields the query does not carry (invoicing date, buyer identifier
// type, form code, flags, hash, third subjects) stay empty.
output::Invoice toInvoice(client::KsefInvoiceMetadata row);

}  // namespace cli
