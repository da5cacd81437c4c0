#pragma once
// The check of a batch: every entry an invoice that passes (as one sent in a batch), at most
// kMaxBatchInvoices of them, no two under one duplicate key (seller NIP, RodzajFaktury, P_2).
// Fed entry by entry, so that the archive's reader holds one entry at a time.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "invoice/check.hpp"

namespace invoice {

struct EntryProblem {
    std::string entry;  // the entry's name; the batch's own name for a problem of the whole
    Problem problem;
};

class BatchCheck {
public:
    explicit BatchCheck(util::CivilTime today) : today_(today) {}

    void add(const std::string& name, std::string_view bytes);
    // An entry larger than any invoice may be (its bytes are not read).
    void addTooLarge(const std::string& name, std::uint64_t size);
    // The archive cannot be read (any more): cause says why.
    void addUnreadable(std::string_view cause);

    // The problems of the whole batch (named batchName), then each entry's in archive order.
    std::vector<EntryProblem> finish(const std::string& batchName) const;

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    util::CivilTime today_;
    std::size_t invoices_ = 0;
    std::map<Key, std::string> seen_;  // each key with the first entry that has it
    std::vector<EntryProblem> entries_;
    std::vector<Problem> whole_;
};

}  // namespace invoice
