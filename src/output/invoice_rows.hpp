#pragma once
// The invoices of a metadata download held compactly until its file is written. Each text is
// kept as the length of the start it shares with the same text of the invoice before it and
// the rest; amounts and flags as their bytes. The rows of a download repeat most of one
// another (the buyer, the start of the dates and of the numbers), so a row takes a fraction of
// its indented JSON, and reading it back refills one record in place.
#include <cstddef>
#include <string_view>
#include <vector>

#include "output/metadata.hpp"
#include "util/chunked_text.hpp"

namespace output {

class InvoiceRows {
public:
    void add(const Invoice& invoice);
    std::size_t size() const { return count_; }

    // The rows in the order added, one at a time, into one record that each row refills.
    class Reader {
    public:
        explicit Reader(const InvoiceRows& rows) : pieces_(rows.bytes_.pieces()) {}
        // The next invoice, or null after the last; it stays valid until the next call.
        const Invoice* next();

    private:
        std::vector<std::string_view> pieces_;
        std::size_t piece_ = 0;
        std::size_t at_ = 0;
        Invoice invoice_;
    };

private:
    util::ChunkedText bytes_;  // whole rows: none spans two pieces
    Invoice last_;             // the invoice added last, whose texts the next one shares
    std::size_t count_ = 0;
};

}  // namespace output
