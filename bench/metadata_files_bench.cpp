// Writes 100,000 invoice records as CSV (excel variant) or as JSON and prints the time per
// row and the peak memory. One format per run, so that the peak belongs to that writer:
//   bench_metadata_files csv|json OUTPUT [ROWS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "output/metadata_files.hpp"

namespace {

// Times one metadata writer on made-up invoices that are all in memory before the clock starts.
// makeInvoices fills the records, then main passes them one by one to a CSV or JSON file object
// through add, and save writes the output within the same timed block. Peak memory is read before
// and after that block, so the share of the records can be told from that of the writer.
std::vector<output::Invoice> makeInvoices(std::size_t n) {
    std::vector<output::Invoice> invoices(n);
    // These names hold quotes, a semicolon, a comma and a leading space, which a CSV writer may
    // have to quote.
    const char* const sellers[] = {"Zakład Usług Remontowo-Budowlanych \"Łódź\" Sp. z o.o.", "ABC; Handel, Serwis",
                                   " Jan Kowalski", "Przedsiębiorstwo Wielobranżowe Żuraw S.A."};
    for (std::size_t i = 0; i < n; ++i) {
        auto& inv = invoices[i];
        inv.IssueDate = "2026-03-" + std::to_string(10 + i % 18);
        inv.PermanentStorageDate = "2026-03-05T10:11:12.123456+01:00";
        inv.InvoicingDate = "2026-03-05T10:00:00Z";
        inv.AcquisitionDate = "2026-03-05T10:00:01Z";
        inv.KsefNumber = "5265877635-20260305-" + std::to_string(100000000000 + i) + "-4E";
        inv.InvoiceNumber = "FV/" + std::to_string(i) + "/2026";
        inv.Seller = {"5265877635", sellers[i % 4]};
        inv.Buyer.Identifier = {"Nip", "1111111111"};
        inv.Buyer.Name = sellers[(i + 1) % 4];
        // Amounts are left unrounded: i = 100 gives about 137.1 net, 31.533 VAT and 168.633 gross.
        inv.NetAmount = static_cast<double>(i) * 1.37 + 0.1;
        inv.VatAmount = inv.NetAmount * 0.23;
        inv.GrossAmount = inv.NetAmount + inv.VatAmount;
        inv.Currency = "PLN";
        inv.InvoicingMode = "Online";
        inv.InvoiceType = "VAT";
        inv.FormCode = {"FA (3)", "1-0E", "FA"};
        inv.InvoiceHash = "mQ0vXyOQ3YbHHrbYbPTFxz3uiU5GcwbwW1sDpKX4EXY=";
        if (i % 10 == 0) inv.ThirdSubjects.push_back({{"Nip", "2222222222"}, "Trzeci", 4});
    }
    return invoices;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s csv|json OUTPUT [ROWS]\n", argv[0]);
        return 1;
    }
    const std::string format = argv[1];
    const std::string output = argv[2];
    const std::size_t rows = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 100000;
    const auto invoices = makeInvoices(rows);
    // The peak never falls, so it has to be taken before the writer runs; peak_mib minus
    // records_mib is then the growth during writing.
    const double baseMiB = bench::peakMiB();

    util::Status status;
    const bench::Sample s = bench::measure([&] {
        auto file = format == "csv" ? output::csvMetadataFile(output::kExcelCsv) : output::jsonMetadataFile();
        for (const auto& invoice : invoices) file->add(invoice);
        status = file->save(output);
    });
    if (!status) {
        std::fprintf(stderr, "%s\n", status.error().message().c_str());
        return 2;
    }
    const std::string benchmark = "writer-" + format;
    // CPU time spread over the rows, in microseconds: 0.25 s for 100000 rows gives 2.5.
    bench::sample(benchmark, "ours", "cpu_us_per_row", s.cpuSeconds / static_cast<double>(rows) * 1e6);
    bench::sample(benchmark, "ours", "peak_mib", bench::peakMiB());
    bench::sample(benchmark, "ours", "records_mib", baseMiB);
    return 0;
}
