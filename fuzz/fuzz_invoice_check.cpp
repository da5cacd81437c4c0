// The check of an invoice over arbitrary bytes: it ends, and every problem stands at a line
// and column of the file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "invoice/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const util::CivilTime today{2026, 12, 1};
    for (const auto place : {invoice::Place::alone, invoice::Place::inBatch}) {
        const invoice::Checked checked = invoice::checkInvoice(bytes, today, place);
        for (const auto& p : checked.problems)
            if (p.at.line < 1 || p.at.column < 1 || p.text.empty()) std::abort();
    }
    return 0;
}
