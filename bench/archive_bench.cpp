// Extraction and naming of a downloaded invoice archive, beside Info-ZIP unzip.
//   bench_archive prepare ARCHIVE [COUNT]   build ARCHIVE: COUNT invoices of about 5 KB and _metadata.json
//   bench_archive extract ARCHIVE OUTDIR    unzip() of the archive held in memory
//   bench_archive infozip ARCHIVE OUTDIR    "unzip -o -q ARCHIVE -d OUTDIR" as a child process
//   bench_archive name OUTDIR               the naming step of the download (yyyy-mm-seller-num, xml)
// Each step runs in its own process so that its peak memory is its own.
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "output/file_naming.hpp"
#include "output/metadata.hpp"
#include "output/unzip.hpp"
#include "util/file.hpp"

namespace {

// Builds an archive of made-up invoices, times unpacking it, and times naming the unpacked files.
// The modes form a chain: prepare writes the archive, extract or infozip turns it into a
// directory, and name works on that directory, moving files as it goes. The invoice number from
// ksefNumber ties them together, as both entry name and metadata field. Measurements come from
// bench::measure or bench::runChild and leave as bench::sample lines on standard output, while
// messages go to standard error.
const char* const kSellers[] = {"Zakład Usług Remontowo-Budowlanych Łódź Sp. z o.o.", "ABC Handel Serwis S.A.",
                                "Jan Kowalski Usługi Transportowe",
                                "PRZEDSIĘBIORSTWO WIELOBRANŻOWE ŻURAW SPÓŁKA JAWNA"};

// The middle field grows by 7919 (0x1EEF) per invoice, which keeps the numbers unique although the
// last field repeats after 256. For i = 1 the result ends in 0100A0001EEF-01.
std::string ksefNumber(std::size_t i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "5265877635-20260305-%012zX-%02zX", 0x0100A0000000 + i * 7919, i % 256);
    return buf;
}

std::string invoiceXml(std::size_t i) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Faktura xmlns=\"http://crd.gov.pl/wzor/2023/06/29/12648/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "  <Naglowek><KodFormularza kodSystemowy=\"FA (2)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>"
        "<WariantFormularza>2</WariantFormularza><DataWytworzeniaFa>2026-03-05T10:00:00Z</DataWytworzeniaFa></"
        "Naglowek>\n"
        "  <Podmiot1><DaneIdentyfikacyjne><NIP>5265877635</NIP><Nazwa>" +
        std::string(kSellers[i % 4]) +
        "</Nazwa></DaneIdentyfikacyjne><Adres><KodKraju>PL</KodKraju><AdresL1>ul. Piotrkowska " +
        std::to_string(i % 300) +
        "</AdresL1><AdresL2>90-001 Łódź</AdresL2></Adres></Podmiot1>\n"
        "  <Podmiot2><DaneIdentyfikacyjne><NIP>1111111111</NIP><Nazwa>Nabywca " +
        std::to_string(i) +
        "</Nazwa></DaneIdentyfikacyjne></Podmiot2>\n  <Fa><KodWaluty>PLN</KodWaluty><P_1>2026-03-05</P_1>"
        "<P_2>FV/" +
        std::to_string(i) + "/2026</P_2>\n";
    // The seed depends on i alone, so repeated runs build the same text. For i = 0 it starts at 0
    // and the first row steps it to 12345, giving quantity 27 (12345 % 97 + 1) and price 2372.45.
    unsigned seed = static_cast<unsigned>(i * 2654435761u);
    // The size is in bytes, not letters, and is tested before a row is added, so the last row may
    // pass 4800.
    for (int row = 1; x.size() < 4800; ++row) {
        seed = seed * 1103515245u + 12345u;
        x += "    <FaWiersz><NrWierszaFa>" + std::to_string(row) + "</NrWierszaFa><P_7>Usługa pozycja " +
             std::to_string(seed % 100000) + "</P_7><P_8A>szt.</P_8A><P_8B>" + std::to_string(seed % 97 + 1) +
             "</P_8B><P_9A>" + std::to_string(seed % 9973) + "." + std::to_string(seed % 100) + "</P_9A><P_11>" +
             std::to_string(seed % 99991) + ".00</P_11><P_12>23</P_12></FaWiersz>\n";
    }
    x += "  </Fa>\n</Faktura>\n";
    return x;
}

int prepare(const std::string& archivePath, std::size_t count) {
    int err = 0;
    zip_t* z = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return std::fprintf(stderr, "zip_open failed: %d\n", err), 2;
    // A deque leaves its elements in place on push_back, so pointers already handed to libzip stay
    // valid; a growing vector would move the strings.
    std::deque<std::string> data;  // libzip reads the buffers at zip_close
    output::Metadata metadata;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string ksef = ksefNumber(i);
        data.push_back(invoiceXml(i));
        // The final 0 leaves ownership with data: libzip will not free the buffer.
        zip_source_t* src = zip_source_buffer(z, data.back().data(), data.back().size(), 0);
        // The entry name must match KsefNumber below, since name() rebuilds each path from the
        // metadata.
        if (zip_file_add(z, (ksef + ".xml").c_str(), src, ZIP_FL_ENC_UTF_8) < 0)
            return std::fprintf(stderr, "add\n"), 2;
        output::Invoice inv;
        // The day stays within 10 to 27 and so needs no zero padding: i = 17 gives 27, i = 18
        // gives 10 again.
        inv.IssueDate = "2026-03-" + std::to_string(10 + i % 18);
        inv.KsefNumber = ksef;
        inv.InvoiceNumber = "FV/" + std::to_string(i) + "/2026";
        inv.Seller = {"5265877635", kSellers[i % 4]};
        inv.Buyer.Identifier = {"Nip", "1111111111"};
        inv.Buyer.Name = "Nabywca " + std::to_string(i);
        metadata.Invoices.push_back(inv);
    }
    auto json = output::metadataToJson(metadata);
    if (!json) return std::fprintf(stderr, "%s\n", json.error().message().c_str()), 2;
    data.push_back(*json);
    zip_file_add(z, "_metadata.json", zip_source_buffer(z, data.back().data(), data.back().size(), 0),
                 ZIP_FL_ENC_UTF_8);
    // libzip writes the archive only at this point. A failed zip_close leaves z open, so
    // zip_strerror can still read its error.
    if (zip_close(z) != 0) return std::fprintf(stderr, "zip_close: %s\n", zip_strerror(z)), 2;
    return 0;
}

int extract(const std::string& archivePath, const std::string& outDir) {
    // Read before the clock starts, so the timing leaves out loading the archive, which the child
    // in infozip() has to do within its own time.
    auto bytes = util::readFile(archivePath);
    if (!bytes) return std::fprintf(stderr, "%s\n", bytes.error().message().c_str()), 2;
    std::optional<util::Error> failed;
    const bench::Sample s = bench::measure([&] {
        if (auto written = output::unzip(*bytes, outDir); !written) failed = written.error();
    });
    if (failed) return std::fprintf(stderr, "%s\n", failed->message().c_str()), 2;
    bench::sample("archive-extract", "ours", "wall_ms", s.wallSeconds * 1000);
    bench::sample("archive-extract", "ours", "cpu_ms", s.cpuSeconds * 1000);
    // This peak covers the whole process, archive bytes included; archive_mib below shows how
    // large that part is.
    bench::sample("archive-extract", "ours", "peak_mib", bench::peakMiB());
    bench::sample("archive-extract", "ours", "archive_mib", static_cast<double>(bytes->size()) / 1048576.0);
    return 0;
}

int infozip(const std::string& archivePath, const std::string& outDir) {
    // The child's input is /dev/null, so -o is needed: nobody could answer a question about
    // overwriting. If unzip is not in PATH, the status is 127 and the run counts as failed.
    const bench::ChildRun run = bench::runChild({"unzip", "-o", "-q", archivePath, "-d", outDir});
    if (run.status != 0) return std::fprintf(stderr, "unzip failed\n"), 2;
    bench::sample("archive-extract", "ref", "wall_ms", run.wallMs);
    bench::sample("archive-extract", "ref", "cpu_ms", run.cpuSeconds * 1000);
    bench::sample("archive-extract", "ref", "peak_mib", run.peakMiB);
    return 0;
}

int name(const std::string& outDir) {
    std::map<std::string, output::Invoice> index;
    const bench::Sample load = bench::measure([&] {
        auto r = output::loadMetadata(outDir + "/_metadata.json");
        // A failed load leaves the index empty, so the check below catches it together with a file
        // of no records, and n is never zero in the rates.
        if (r) index = std::move(*r);
    });
    if (index.empty()) return std::fprintf(stderr, "no metadata\n"), 2;
    const double n = static_cast<double>(index.size());

    // newFileName alone.
    std::size_t bytes = 0;
    const bench::Sample names = bench::measure([&] {
        for (const auto& [ksef, inv] : index) {
            auto p =
                output::newFileName(output::FileNamePattern::yyyyMmSellerNum, "xml", outDir + "/" + ksef + ".xml", inv);
            bytes += p ? p->size() : 0;
        }
    });

    // The whole per-invoice step of the download: read P_2, compute the name, rename.
    bool ok = true;
    const bench::Sample step = bench::measure([&] {
        for (const auto& [ksef, inv] : index) {
            const std::string xml = outDir + "/" + ksef + ".xml";
            auto number = output::getNumberFromXML(xml);
            auto target = output::newFileName(output::FileNamePattern::yyyyMmSellerNum, "xml", xml, inv);
            // The number from the XML is only checked, not used in the name. The order of the
            // tests lets rename run only when both results exist. The return leaves just the
            // lambda, so ok must carry the failure out.
            if (!number || !target || std::rename(xml.c_str(), target->c_str()) != 0) {
                ok = false;
                return;
            }
        }
    });
    if (!ok) return std::fprintf(stderr, "naming failed\n"), 2;
    std::fprintf(stderr, "naming: loadMetadata %.3f s for %.0f records; %zu name bytes\n", load.wallSeconds, n, bytes);
    bench::sample("naming", "ours", "rate_per_s", n / names.wallSeconds);
    bench::sample("naming-step", "ours", "rate_per_s", n / step.wallSeconds);
    bench::sample("naming-step", "ours", "peak_mib", bench::peakMiB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // COUNT is optional, so two arguments are enough here; the other modes need an exact number.
    if (args.size() >= 2 && args[0] == "prepare")
        return prepare(args[1], args.size() > 2 ? std::stoul(args[2]) : 10000);
    if (args.size() == 3 && args[0] == "extract") return extract(args[1], args[2]);
    if (args.size() == 3 && args[0] == "infozip") return infozip(args[1], args[2]);
    if (args.size() == 2 && args[0] == "name") return name(args[1]);
    std::fprintf(stderr,
                 "usage: %s prepare ARCHIVE [COUNT] | extract ARCHIVE OUTDIR | infozip ARCHIVE OUTDIR | name OUTDIR\n",
                 argv[0]);
    return 1;
}
