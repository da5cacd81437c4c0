/*
 * Gathers the problems of a batch while its entries arrive one at a time, keeping each entry's
 * problems apart from those of the whole batch so that finish can put the latter first. Every
 * entry given to add or addTooLarge counts toward the limit, whether it passes or not.
 */
#include "invoice/batch.hpp"

#include "util/quote.hpp"

namespace invoice {

void BatchCheck::add(const std::string& name, std::string_view bytes) {
    ++invoices_;
    Checked checked = checkInvoice(bytes, today_, Place::inBatch);
    for (Problem& p : checked.problems) entries_.push_back({name, std::move(p)});
    const KeyFields& k = checked.key;
    if (k.sellerNip.empty() || k.kind.empty() || k.number.empty()) return;
    const auto [at, added] = seen_.try_emplace(Key{k.sellerNip, k.kind, k.number}, name);
    // try_emplace leaves an existing name alone, so with A, B and C under one key both B and C are
    // told as duplicates of A.
    if (!added)
        entries_.push_back(
            {name, {Rule::batchDuplicate, k.numberAt, messageOf(Rule::batchDuplicate, util::quote(at->second))}});
}

void BatchCheck::addTooLarge(const std::string& name, std::uint64_t size) {
    ++invoices_;
    entries_.push_back({name, {Rule::size, Position{}, messageOf(Rule::size, std::to_string(size))}});
}

void BatchCheck::addUnreadable(std::string_view cause) {
    whole_.push_back({Rule::batchArchive, Position{}, messageOf(Rule::batchArchive, cause)});
}

std::vector<EntryProblem> BatchCheck::finish(const std::string& batchName) const {
    std::vector<EntryProblem> all;
    for (const Problem& p : whole_) all.push_back({batchName, p});
    if (whole_.empty() && invoices_ == 0)
        all.push_back({batchName, {Rule::batchEmpty, Position{}, messageOf(Rule::batchEmpty)}});
    if (invoices_ > kMaxBatchInvoices)
        all.push_back(
            {batchName, {Rule::batchCount, Position{}, messageOf(Rule::batchCount, std::to_string(invoices_))}});
    all.insert(all.end(), entries_.begin(), entries_.end());
    return all;
}

}  // namespace invoice
