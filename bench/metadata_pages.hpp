#pragma once
// The pages of invoice metadata that the stubs of the metadata benchmarks serve: rows of
// varied sellers, Polish names, quotes and separators, 200 to a page.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace bench {

inline constexpr int kPageSize = 200;

inline const char* const kSellers[] = {"ABC Sp. z o.o.", "Przedsiębiorstwo Handlowe \"Łąka\" S.A.",
                                       "Jan Kowalski Usługi", "Hurtownia; Średnik i Partnerzy sp.j.",
                                       "ŁÓDŹ ŻÓŁW Spółka Jawna"};

inline nlohmann::json row(long n) {
    return {{"invoiceType", n % 7 == 0 ? "KOR" : "VAT"},
            {"invoiceNumber", fmt::format("FV/{}/03/2025", n)},
            {"ksefNumber", fmt::format("5265877635-20250304-{:012X}-{:02X}", n * 7919, n % 256)},
            {"issueDate", "2025-03-04"},
            {"seller",
             {{"identifier", fmt::format("{:010}", 5260000000 + n % 9973)},
              {"name", kSellers[n % 5]},
              {"address", "ul. Przykładowa 1, 00-001 Warszawa"}}},
            {"buyer", {{"identifier", "5265877635"}, {"name", "Przykładowa Firma Testowa sp. z o.o."}}},
            {"currency", n % 11 == 7 ? "EUR" : "PLN"},
            {"netAmount", static_cast<double>(n % 100000) / 100 + 10},
            {"vatAmount", static_cast<double>(n % 100000) / 100 * 0.23},
            {"grossAmount", static_cast<double>(n % 100000) / 100 * 1.23 + 10},
            {"acquisitionDate", fmt::format("2025-03-04T{:02}:{:02}:{:02}.{:07}+01:00", n / 3600 % 24, n / 60 % 60,
                                            n % 60, n * 7 % 10000000)},
            {"permanentStorageDate", fmt::format("2025-03-04T{:02}:{:02}:{:02}Z", n / 3600 % 24, n / 60 % 60, n % 60)},
            {"invoicingMode", n % 3 == 0 ? "offline" : "online"}};
}

// The pages of rows: an empty list still has its one page.
inline long pageCount(long rows) { return rows == 0 ? 1 : (rows + kPageSize - 1) / kPageSize; }

inline std::vector<std::string> buildPages(long rows) {
    std::vector<std::string> pages;
    const long count = pageCount(rows);
    for (long p = 0; p < count; ++p) {
        nlohmann::json invoices = nlohmann::json::array();
        for (long n = p * kPageSize; n < std::min(rows, (p + 1) * kPageSize); ++n) invoices.push_back(row(n));
        pages.push_back(
            nlohmann::json{{"hasMore", p + 1 < count}, {"isTruncated", false}, {"invoices", invoices}}.dump());
    }
    return pages;
}

// A curl configuration that fetches every page once at origin, as the program does, and
// throws the answers away: the cost of the transfer alone. curl keeps one connection for all
// of them. extra is a further line of options for every page (a CA file).
inline std::string curlConfig(const std::string& origin, long pages, const std::string& extra = "") {
    std::string config;
    for (long p = 0; p < pages; ++p) {
        config += fmt::format(
            "url = \"{}/api/invoice/metadata\"\nuser = \"demo:demo-key\"\n"
            "header = \"Content-Type: application/json\"\noutput = \"/dev/null\"\n"
            "data = \"{{\\\"pageOffset\\\":{},\\\"pageSize\\\":{}}}\"\n{}{}",
            origin, p, kPageSize, extra, p + 1 < pages ? "next\n" : "");
    }
    return config;
}

}  // namespace bench
