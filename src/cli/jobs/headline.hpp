#pragma once
// The one line that says what a run did, for a mail's subject and a chat's message:
// "KSeF 2027-01-05: 12 new invoices, 1 company failed".
#include <string>

#include "record/json.hpp"

namespace cli {

// report is the run's report document; date the run's local date ("2027-01-05").
std::string headline(const record::OrderedJson& report, const std::string& date);

// The plain-text alternative of the morning page: the headline, then each new invoice's
// file, company by company.
std::string plainSummary(const record::OrderedJson& report, const std::string& date);

// Whether a company (or the run of one) failed: its exitStatus is not 0.
bool anyFailed(const record::OrderedJson& report);

// How many invoices a report (and the reports of its companies) saved new, and how many of
// its files were saved already.
int newInvoices(const record::OrderedJson& report);
int savedAlready(const record::OrderedJson& report);

}  // namespace cli
