#pragma once
// What the journal keeps of the invoices an upload sent: KSeF's duplicate key of each (the
// seller's NIP, RodzajFaktury, P_2), so that the guard against sending twice knows an invoice
// exported again with other bytes.
#include <string>

#include "cli/journal/job.hpp"

namespace cli::journal {

struct InvoiceKey {
    std::string sellerNip;
    std::string kind;    // RodzajFaktury
    std::string number;  // P_2
    friend bool operator==(const InvoiceKey&, const InvoiceKey&) = default;
};

// An earlier upload that sent an invoice under key.
struct KeyMatch {
    Job job;
    InvoiceKey key;
};

}  // namespace cli::journal
