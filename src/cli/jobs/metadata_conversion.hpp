#pragma once
// One row of the service's metadata query turned into the program's own metadata record,
// the form that the CSV and JSON files are written from.
#include "client/model_ksef_invoice_metadata.hpp"
#include "output/metadata.hpp"

namespace cli {

// The row's texts are moved into the record; the contractors' addresses and unknown keys
// are dropped, and the fields the query does not carry (invoicing date, buyer identifier
// type, form code, flags, hash, third subjects) stay empty.
output::Invoice toInvoice(client::KsefInvoiceMetadata row);
// The same into invoice, a record that held another row (or none): the fields the query
// carries are replaced, the others are left as they are, and its texts keep their room.
void toInvoice(client::KsefInvoiceMetadata&& row, output::Invoice& invoice);

}  // namespace cli
