#pragma once
// Small FA(3) invoices for the check's tests: one clean invoice, and that invoice with one
// piece replaced.
#include <string>
#include <string_view>

#include "util/timestamp.hpp"

namespace invoice_test {

// The day the tests take as today; the clean invoice is issued on it.
inline const util::CivilTime kToday{2026, 12, 1};

inline const std::string kClean =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">\n"
    "  <Podmiot1>\n"
    "    <DaneIdentyfikacyjne>\n"
    "      <NIP>5260250274</NIP>\n"
    "    </DaneIdentyfikacyjne>\n"
    "  </Podmiot1>\n"
    "  <Fa>\n"
    "    <P_1>2026-12-01</P_1>\n"
    "    <P_2>FV/1</P_2>\n"
    "    <RodzajFaktury>VAT</RodzajFaktury>\n"
    "  </Fa>\n"
    "</Faktura>\n";

// kClean with the first `from` replaced by `to` (the test fails when kClean has no `from`).
inline std::string cleanWith(std::string_view from, std::string_view to) {
    std::string s = kClean;
    const auto at = s.find(from);
    if (at == std::string::npos) return "fixture has no " + std::string(from);
    return s.replace(at, from.size(), to);
}

}  // namespace invoice_test
