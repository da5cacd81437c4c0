#pragma once
// The one line that says what a run did, for a mail's subject and a chat's message:
// "KSeF 2027-01-05: 12 new invoices, 1 company failed".
#include <string>

#include "record/json.hpp"

namespace cli {

// report is the run's report document; date the run's local date ("2027-01-05").
std::string headline(const record::OrderedJson& report, const std::string& date);

// How many invoices a report (and the reports of its companies) saved new.
int newInvoices(const record::OrderedJson& report);

}  // namespace cli
