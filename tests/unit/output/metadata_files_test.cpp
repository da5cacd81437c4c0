/*
 * Checks the CSV and JSON files written from a list of invoices, byte for byte where possible. The
 * tests hand the invoices one by one to a MetadataFile and then save it, and look at the file on
 * disk and the returned status. Besides layout, quoting and number format they check permissions,
 * the step named in an error, and that a failed save leaves the earlier file unchanged with
 * nothing beside it. Disk failures are produced with /dev/full and with a file-size limit set in a
 * child process. One test reads the CSV back with Python to compare it with an independent reader.
 */
#include "output/metadata_files.hpp"
#include "output/amount_text.hpp"
#include "output/metadata.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace {

using output::Invoice;
using output_test::readAll;
using output_test::TempDir;

// Copies the text into a string of its own while buf is still alive, so the caller need not care
// where amountText keeps its digits.
std::string formatFloat(char32_t decimalSeparator, double amount) {
    output::AmountText buf;
    return std::string(output::amountText(buf, decimalSeparator, amount));
}

// All invoices are added before save is called, and the path is first given to save. The status of
// save is the only result passed on, so errors from any row have to show up there.
util::Status saveAll(output::MetadataFile& file, const std::string& path, const std::vector<Invoice>& invoices) {
    for (const Invoice& invoice : invoices) file.add(invoice);
    return file.save(path);
}

util::Status saveToCSV(const std::string& path, const std::vector<Invoice>& invoices,
                       const output::CsvVariant& variant) {
    // What the factory returns is a temporary that lives until the end of this expression, which
    // covers both the adding and the saving.
    return saveAll(*output::csvMetadataFile(variant), path, invoices);
}

util::Status saveToJSON(const std::string& path, const std::vector<Invoice>& invoices) {
    return saveAll(*output::jsonMetadataFile(), path, invoices);
}

// The column order is fixed here: counted from 0, the invoice number is 1, the seller name 5, the
// buyer name 7 and the gross amount 11. The Python test reads fields by these positions.
const std::string kHeader =
    "issue_date;invoice_number;ksef_number;invoice_type;seller_number;seller_name;buyer_number;buyer_name;"
    "currency;net_amount;vat_amount;gross_amount;invoicing_mode";
const std::string kBom = "\xEF\xBB\xBF";

// Replaces every semicolon, which works for the header because no column name contains one. Rows
// are spelled out for both variants instead, since quoting and the decimal separator differ as
// well.
std::string commas(std::string s) {
    for (char& c : s)
        if (c == ';') c = ',';
    return s;
}

// The expected rows below spell out these values, so a change here has to be carried into them.
// Tests change single fields of the copy they get.
Invoice sampleInvoice() {
    Invoice inv;
    inv.IssueDate = "2026-03-05";
    inv.InvoiceNumber = "FV/12/2026";
    inv.KsefNumber = "5265877635-20260305-0100A0B1C2D3-4E";
    inv.InvoiceType = "VAT";
    inv.Seller.Nip = "5265877635";
    inv.Seller.Name = "ABC Sp. z o.o.";
    inv.Buyer.Identifier.Type = "Nip";
    inv.Buyer.Identifier.Value = "1111111111";
    inv.Buyer.Name = "Zakład Usług";
    inv.Currency = "PLN";
    inv.NetAmount = 1000;
    inv.VatAmount = 234.5;
    inv.GrossAmount = 1234.5;
    inv.InvoicingMode = "Online";
    return inv;
}

TEST(FormatFloat, ShortestPlainDigitsWithChosenSeparator) {
    struct Case {
        double value;
        std::string point;
        std::string comma;
    };
    // The digits are the fewest that read back as the same double, and never use an exponent: 0.1
    // + 0.2 needs 17 digits, while 1e21 is written with all its zeros. The last case is the
    // smallest positive double, with 323 zeros between the separator and the 5, so it also shows
    // that the buffer holds very long results.
    const Case cases[] = {
        {1234.5, "1234.5", "1234,5"},
        {100, "100", "100"},
        {0, "0", "0"},
        {0.1, "0.1", "0,1"},
        {0.1 + 0.2, "0.30000000000000004", "0,30000000000000004"},
        {1e21, "1000000000000000000000", "1000000000000000000000"},
        {1e-7, "0.0000001", "0,0000001"},
        {-12.75, "-12.75", "-12,75"},
        {-3, "-3", "-3"},
        {123456789.01, "123456789.01", "123456789,01"},
        {5e-324, std::string("0.") + std::string(323, '0') + "5", std::string("0,") + std::string(323, '0') + "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFloat(U'.', c.value), c.point) << c.point;
        EXPECT_EQ(formatFloat(U',', c.value), c.comma) << c.point;
    }
    // The separator is a code point, not a byte: the middle dot takes two bytes in UTF-8 and must
    // come out whole.
    EXPECT_EQ(formatFloat(U'·', 2.5), "2·5");
}

// The header is written even when there are no invoices. The Excel variant starts with the byte
// order mark and separates by semicolon, the standard one has no mark and uses commas; both end
// lines with CR LF.
TEST(SaveToCsv, EmptyListGivesHeaderAlone) {
    TempDir dir;
    ASSERT_TRUE(saveToCSV(dir / "excel.csv", {}, output::kExcelCsv).has_value());
    EXPECT_EQ(readAll(dir / "excel.csv"), kBom + kHeader + "\r\n");
    ASSERT_TRUE(saveToCSV(dir / "std.csv", {}, output::kStandardCsv).has_value());
    EXPECT_EQ(readAll(dir / "std.csv"), commas(kHeader) + "\r\n");
}

TEST(SaveToCsv, RowsInBothVariants) {
    TempDir dir;
    Invoice semicolon = sampleInvoice();
    semicolon.Seller.Name = "Alfa; Beta";
    Invoice comma = sampleInvoice();
    comma.Seller.Name = "Gamma, Delta";
    comma.Buyer.Name = "\"Quoted\" Sp. j.";
    comma.NetAmount = 0.1 + 0.2;
    comma.GrossAmount = 1e21;
    // A field is quoted only when the variant needs it. "Alfa; Beta" gets quotes in the semicolon
    // file and none in the comma file, and "Gamma, Delta" the other way round. Quotes inside a
    // field are doubled, so "Quoted" Sp. j. becomes """Quoted"" Sp. j." in both.
    const std::vector<Invoice> invoices{sampleInvoice(), semicolon, comma};

    ASSERT_TRUE(saveToCSV(dir / "excel.csv", invoices, output::kExcelCsv).has_value());
    EXPECT_EQ(readAll(dir / "excel.csv"),
              kBom + kHeader + "\r\n" +
                  "2026-03-05;FV/12/2026;5265877635-20260305-0100A0B1C2D3-4E;VAT;5265877635;ABC Sp. z o.o.;1111111111;"
                  "Zakład Usług;PLN;1000;234,5;1234,5;Online\r\n"
                  "2026-03-05;FV/12/2026;5265877635-20260305-0100A0B1C2D3-4E;VAT;5265877635;\"Alfa; Beta\";1111111111;"
                  "Zakład Usług;PLN;1000;234,5;1234,5;Online\r\n"
                  "2026-03-05;FV/12/2026;5265877635-20260305-0100A0B1C2D3-4E;VAT;5265877635;Gamma, Delta;1111111111;"
                  "\"\"\"Quoted\"\" Sp. j.\";PLN;0,30000000000000004;234,5;1000000000000000000000;Online\r\n");

    ASSERT_TRUE(saveToCSV(dir / "std.csv", invoices, output::kStandardCsv).has_value());
    EXPECT_EQ(
        readAll(dir / "std.csv"),
        commas(kHeader) + "\r\n" +
            "2026-03-05,FV/12/2026,5265877635-20260305-0100A0B1C2D3-4E,VAT,5265877635,ABC Sp. z o.o.,1111111111,"
            "Zakład Usług,PLN,1000,234.5,1234.5,Online\r\n"
            "2026-03-05,FV/12/2026,5265877635-20260305-0100A0B1C2D3-4E,VAT,5265877635,Alfa; Beta,1111111111,"
            "Zakład Usług,PLN,1000,234.5,1234.5,Online\r\n"
            "2026-03-05,FV/12/2026,5265877635-20260305-0100A0B1C2D3-4E,VAT,5265877635,\"Gamma, Delta\",1111111111,"
            "\"\"\"Quoted\"\" Sp. j.\",PLN,0.30000000000000004,234.5,1000000000000000000000,Online\r\n");
}

TEST(SaveToCsv, ExistingFileIsReplacedAndNewFileTakes0666) {
    TempDir dir;
    const std::string path = dir / "out.csv";
    // Fifty invoices as JSON make a much longer file than a bare CSV header, so any old bytes left
    // behind would show in the comparison.
    ASSERT_TRUE(saveToJSON(path, std::vector<Invoice>(50, sampleInvoice())).has_value());
    // The first flag stands for the byte order mark and the second for CR LF line ends; with both
    // off the file is the plain header and one LF.
    ASSERT_TRUE(saveToCSV(path, {}, {false, false, U',', U'.'}).has_value());
    EXPECT_EQ(readAll(path), commas(kHeader) + "\n");

    const std::string fresh = dir / "fresh.csv";
    ASSERT_TRUE(saveToCSV(fresh, {}, {false, false, U',', U'.'}).has_value());
    // With a umask of 022, for example, this is 0644. The umask is read at run time so that the
    // test does not depend on the environment.
    EXPECT_EQ(output_test::permissionsOf(fresh), 0666u & ~output_test::currentUmask());
}

// A CSV that cannot be written whole (the disk or a file-size limit runs out at any row)
// leaves the earlier file as it was, and nothing beside it.
TEST(SaveToCsv, AFailedWriteLeavesTheEarlierFileWhole) {
    TempDir dir;
    const std::string path = dir / "out.csv";
    ASSERT_TRUE(saveToCSV(path, {sampleInvoice()}, output::kExcelCsv).has_value());
    const std::string earlier = readAll(path);
    // The limits hit different places: 0 stops the first byte, 2 falls inside the three-byte mark,
    // 300 lies past the header of about 160 bytes, and 5000 is reached after many rows. The full
    // file would take more than 14000 bytes.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{2}, rlim_t{300}, rlim_t{5000}}) {
        const auto writeLimited = [&] {
            rlimit r{};
            // The hard limit is lowered too, and an ordinary process cannot raise it again. This
            // lambda must therefore run only in the child that EXPECT_EXIT starts.
            r.rlim_cur = r.rlim_max = limit;
            ::setrlimit(RLIMIT_FSIZE, &r);
            // Going over the limit raises SIGXFSZ, which by default kills the process. Once it is
            // ignored, the write fails with "file too large" and the error can be checked.
            std::signal(SIGXFSZ, SIG_IGN);
            const auto st = saveToCSV(path, std::vector<Invoice>(100, sampleInvoice()), output::kExcelCsv);
            // The exit code carries the result to the parent: 3 for the expected error, 4 for
            // success or any other error. std::exit does not destroy local objects, so the
            // destructor of dir does not run in the child.
            std::exit(!st && st.error().message().find(": file too large") != std::string::npos ? 3 : 4);
        };
        EXPECT_EXIT(writeLimited(), ::testing::ExitedWithCode(3), "") << limit;
        EXPECT_EQ(readAll(path), earlier) << limit;
        std::size_t files = 0;
        // One entry means that only out.csv is there and no half-written helper file was left
        // behind.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1u) << limit;
    }
}

TEST(SaveToCsv, FailuresNameTheirStep) {
    TempDir dir;
    auto missing = saveToCSV(dir / "no/such/dir.csv", {}, output::kExcelCsv);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "create file: open " + (dir / "no/such/dir.csv") + ": no such file or directory");
    // The message is prefixed with the step, while the cause keeps the plain error of the open
    // without "create file: ".
    ASSERT_NE(missing.error().cause(), nullptr);
    EXPECT_EQ(missing.error().cause()->message(), "open " + (dir / "no/such/dir.csv") + ": no such file or directory");

    // Writes to /dev/full fail as if the disk were full. Opening it first skips these checks on
    // systems without that device.
    if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
        std::fclose(probe);
        // The mark is only three bytes, yet the error comes from its own step and not from the
        // final flush.
        auto bom = saveToCSV("/dev/full", {}, output::kExcelCsv);
        ASSERT_FALSE(bom.has_value());
        EXPECT_EQ(bom.error().message(), "write BOM: write /dev/full: no space left on device");

        // A short file stays in the buffer until the final flush.
        auto flush = saveToCSV("/dev/full", {sampleInvoice()}, {false, true, U';', U','});
        ASSERT_FALSE(flush.has_value());
        EXPECT_EQ(flush.error().message(), "flush csv: write /dev/full: no space left on device");

        // Enough rows to fill the 4096-byte buffer fail at the row that fills it.
        for (const std::size_t rows : {40u, 2000u}) {
            // A sample row takes 144 bytes, so 40 rows make 5760 and pass the 4096 of the buffer
            // before the end is reached.
            auto row = saveToCSV("/dev/full", std::vector<Invoice>(rows, sampleInvoice()), {false, true, U';', U','});
            ASSERT_FALSE(row.has_value()) << rows;
            EXPECT_EQ(row.error().message(), "write row: write /dev/full: no space left on device") << rows;
        }
    }

    // A quote cannot be the separator. The error appears at the header, the first record written,
    // so it comes even with an empty list.
    auto header = saveToCSV(dir / "bad.csv", {}, {false, true, U'"', U','});
    ASSERT_FALSE(header.has_value());
    EXPECT_EQ(header.error().message(), "write header: csv: invalid field or comment delimiter");
}

// Reads a CSV file with Python's csv module and returns its records.
std::vector<std::vector<std::string>> readWithPython(const std::string& path, char separator) {
    // newline='' keeps CR LF inside fields as it is, and utf-8-sig drops a byte order mark if
    // there is one, so one script reads both variants. The records come back as JSON, which keeps
    // line breaks within fields apart from those between records.
    const std::string script =
        "import csv,json,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";
    TempDir dir;
    const std::string scriptPath = dir / "read.py";
    EXPECT_TRUE(util::writeFile(scriptPath, script).has_value());
    // The separator is put in single quotes because the shell would take a bare semicolon as the
    // end of the command. The paths are not quoted, so they must contain no blanks or shell
    // characters.
    const std::string command = "python3 " + scriptPath + " " + path + " '" + std::string(1, separator) + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // A script that failed marks the test as failed here. Parsing its incomplete output then
    // throws, which GoogleTest also reports as a failure.
    EXPECT_EQ(::pclose(pipe), 0) << out;
    return nlohmann::json::parse(out).get<std::vector<std::vector<std::string>>>();
}

TEST(SaveToCsv, StandardCsvReaderReadsBackTheFields) {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 not available";
    // Line breaks inside fields are CR LF here because the file uses CR LF line ends.
    const std::vector<std::string> names = {
        "Zażółć Gęślą Jaźń Sp. z o.o.",
        "Firma \"Kwiat\" s.c.",
        "Alfa; Beta, Gamma",
        " Spacja na początku",
        "\tTab",
        "\u00A0NBSP",
        "Dwie\r\nlinie",
        "\\.",
        "\"",
        "ŁÓDŹ;\"x\",\r\n y ",
        "",
    };
    // Every name goes into three columns, so each is tested in the middle of a record next to
    // ordinary fields.
    std::vector<Invoice> invoices;
    for (const auto& name : names) {
        Invoice inv = sampleInvoice();
        inv.Seller.Name = name;
        inv.Buyer.Name = name;
        inv.InvoiceNumber = name;
        invoices.push_back(inv);
    }
    TempDir dir;
    for (const bool excel : {true, false}) {
        const std::string path = dir / (excel ? "excel.csv" : "std.csv");
        const char sep = excel ? ';' : ',';
        ASSERT_TRUE(
            saveToCSV(path, invoices, {excel, true, static_cast<char32_t>(sep), excel ? U',' : U'.'}).has_value());
        const auto records = readWithPython(path, sep);
        // One record more than names, for the header. A line break inside a field taken for the
        // end of a record would make this count too high.
        ASSERT_EQ(records.size(), names.size() + 1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The number of columns is asserted first, because the lines below index up to 11
            // without a check.
            ASSERT_EQ(records[i + 1].size(), 13u);
            EXPECT_EQ(records[i + 1][1], names[i]);
            EXPECT_EQ(records[i + 1][5], names[i]);
            EXPECT_EQ(records[i + 1][7], names[i]);
            EXPECT_EQ(records[i + 1][11], excel ? "1234,5" : "1234.5");
        }
    }
    // With LF line ends a bare LF inside a field reads back as it was.
    Invoice lf = sampleInvoice();
    // Holds a lone LF and a lone CR; both must come back unchanged and must not split the record.
    lf.Seller.Name = "Dwie\nlinie\rCR";
    ASSERT_TRUE(saveToCSV(dir / "lf.csv", {lf}, {false, false, U',', U'.'}).has_value());
    const auto records = readWithPython(dir / "lf.csv", ',');
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][5], "Dwie\nlinie\rCR");
}

// The file has no line end after the closing brace. Permissions start from 0644 here, not from
// 0666 as for CSV.
TEST(SaveToJson, EmptyListOnThreeLines) {
    TempDir dir;
    ASSERT_TRUE(saveToJSON(dir / "m.json", {}).has_value());
    EXPECT_EQ(readAll(dir / "m.json"), "{\n  \"invoices\": []\n}");
    EXPECT_EQ(output_test::permissionsOf(dir / "m.json"), 0644u & ~output_test::currentUmask());
}

TEST(SaveToJson, FailuresNameTheirStep) {
    TempDir dir;
    auto write = saveToJSON(dir / "missing/m.json", {});
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().message(), "write file: open " + (dir / "missing/m.json") + ": no such file or directory");

    Invoice nan = sampleInvoice();
    // JSON has no form for NaN, so this fails in the marshal step and not while writing.
    nan.NetAmount = std::numeric_limits<double>::quiet_NaN();
    auto marshal = saveToJSON(dir / "m.json", {nan});
    ASSERT_FALSE(marshal.has_value());
    EXPECT_TRUE(marshal.error().message().starts_with("marshal JSON: json: unsupported value"))
        << marshal.error().message();
}

// Enough invoices for a JSON file of several pieces (about a mebibyte), each row its own.
std::vector<Invoice> manyInvoices() {
    std::vector<Invoice> invoices(1500, sampleInvoice());
    for (std::size_t i = 0; i < invoices.size(); ++i) {
        invoices[i].InvoiceNumber = "FV/" + std::to_string(i) + "/2026";
        invoices[i].NetAmount = static_cast<double>(i) / 100;
        // The rows take 0, 1 or 2 third subjects in turn, and the role holds the row number. A row
        // lost, repeated or moved at the border of two pieces therefore changes the text.
        invoices[i].ThirdSubjects.resize(i % 3, {{"Nip", "2222222222"}, "Trzeci", static_cast<std::int32_t>(i)});
    }
    return invoices;
}

TEST(SaveToJson, ALongListIsTheTextOfTheWholeList) {
    TempDir dir;
    const std::vector<Invoice> invoices = manyInvoices();
    ASSERT_TRUE(saveToJSON(dir / "m.json", invoices).has_value());
    const std::string written = readAll(dir / "m.json");
    // Makes sure the list is long enough for several pieces; with a shorter file the comparison
    // below would prove less.
    EXPECT_GT(written.size(), std::size_t{1} << 20);
    EXPECT_EQ(written, output::metadataToJson(invoices).value());
}

TEST(SaveToJson, AFailedWriteLeavesTheEarlierFileWhole) {
    // Failing at the start, inside the first piece and after some pieces.
    TempDir dir;
    const std::string path = dir / "m.json";
    ASSERT_TRUE(saveToJSON(path, {sampleInvoice()}).has_value());
    const std::string earlier = readAll(path);
    // The last limit is 600 KiB, which lies well inside a file of more than a mebibyte.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{300}, rlim_t{600} << 10}) {
        const auto writeLimited = [&] {
            rlimit r{};
            r.rlim_cur = r.rlim_max = limit;
            ::setrlimit(RLIMIT_FSIZE, &r);
            std::signal(SIGXFSZ, SIG_IGN);
            const auto st = saveToJSON(path, manyInvoices());
            // The whole message is compared, including the path of the target, so a path of some
            // helper file in the error would give code 4.
            std::exit(!st && st.error().message() == "write file: write " + path + ": file too large" ? 3 : 4);
        };
        EXPECT_EXIT(writeLimited(), ::testing::ExitedWithCode(3), "") << limit;
        EXPECT_EQ(readAll(path), earlier) << limit;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
        EXPECT_EQ(files, 1u) << limit;
    }

    // An amount that JSON cannot hold, at the end of a long list, touches no file.
    std::vector<Invoice> invoices = manyInvoices();
    // Only the last invoice is bad, so the error comes after all the others were fine, and the
    // earlier file must still be unchanged.
    invoices.back().VatAmount = std::numeric_limits<double>::infinity();
    auto marshal = saveToJSON(path, invoices);
    ASSERT_FALSE(marshal.has_value());
    EXPECT_TRUE(marshal.error().message().starts_with("marshal JSON: json: unsupported value"))
        << marshal.error().message();
    EXPECT_EQ(readAll(path), earlier);
}

}  // namespace
