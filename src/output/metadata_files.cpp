#include "output/metadata_files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "output/amount_text.hpp"
#include "output/csv_format.hpp"
#include "output/csv_writer.hpp"
#include "output/pieced_file.hpp"
#include "util/chunked_text.hpp"
#include "util/file.hpp"
#include "util/unicode.hpp"

namespace output {

namespace {

constexpr std::array<std::string_view, 13> kHeader = {
    "issue_date", "invoice_number", "ksef_number", "invoice_type", "seller_number", "seller_name",    "buyer_number",
    "buyer_name", "currency",       "net_amount",  "vat_amount",   "gross_amount",  "invoicing_mode",
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Rows as CSV records, written out at once.
class CsvFile final : public MetadataFile {
public:
    explicit CsvFile(const CsvVariant& variant) : variant_(variant), format_(variant.separator, variant.crlf) {}

    void add(const Invoice& inv) override {
        AmountText netText, vatText, grossText;
        const std::string_view net = amountText(netText, variant_.decimalSeparator, inv.NetAmount);
        const std::string_view vat = amountText(vatText, variant_.decimalSeparator, inv.VatAmount);
        const std::string_view gross = amountText(grossText, variant_.decimalSeparator, inv.GrossAmount);
        const std::array<std::string_view, 13> row = {
            inv.IssueDate,
            inv.InvoiceNumber,
            inv.KsefNumber,
            inv.InvoiceType,
            inv.Seller.Nip,
            inv.Seller.Name,
            inv.Buyer.Identifier.Value,
            inv.Buyer.Name,
            inv.Currency,
            net,
            vat,
            gross,
            inv.InvoicingMode,
        };
        // A separator that cannot delimit fields renders nothing; save fails at the header.
        (void)format_.append(rows_.back(), row);
    }

    // The file is written beside its target and moved over it once whole, as every file of
    // the program: a failed run leaves the earlier file as it was.
    util::Status save(const std::string& path) override {
        auto out = util::WholeFileWriter::open(path, 0666);
        if (!out) return util::failure("create file", out.error());
        // The CSV writer does the buffering; the byte-order mark goes straight to the file.
        std::setvbuf(out->file(), nullptr, _IONBF, 0);
        errno = 0;
        if (variant_.bom &&
            std::fwrite(kByteOrderMark.data(), 1, kByteOrderMark.size(), out->file()) != kByteOrderMark.size())
            return util::failure("write BOM", util::systemError("write", path, errno ? errno : EIO));
        CsvWriter csv(out->file(), path, variant_.separator, variant_.crlf);
        if (auto written = writeAll(csv); !written) return written;
        if (auto moved = out->commit(); !moved) return util::failure("flush csv", moved.error());
        return {};
    }

private:
    util::Status writeAll(CsvWriter& csv) const {
        if (auto st = csv.write(kHeader); !st) return util::failure("write header", st.error());
        for (const std::string_view piece : rows_.pieces()) {
            if (auto st = csv.writeRendered(piece); !st) return util::failure("write row", st.error());
        }
        if (auto st = csv.flush(); !st) return util::failure("flush csv", st.error());
        return {};
    }

    CsvVariant variant_;
    CsvFormat format_;
    util::ChunkedText rows_;
};

// The indented JSON {"invoices": [...]}; an amount that JSON cannot hold fails the save.
struct JsonForm {
    using Text = MetadataJsonText;
    static util::Status writable(const Invoice& invoice) { return jsonWritable(invoice); }
    static constexpr std::string_view kRenderStep = "marshal JSON";
    static constexpr unsigned kMode = 0644;
};

std::unique_ptr<MetadataFile> csvFile(const CsvVariant& variant) { return std::make_unique<CsvFile>(variant); }
std::unique_ptr<MetadataFile> jsonFile(const CsvVariant&) { return std::make_unique<PiecedFile<JsonForm>>(); }

// Every metadata format: a new one is a row here and its writer (a Form of a PiecedFile for a
// text made from the rows).
constexpr auto kMetadataFormats = std::to_array<MetadataFormat>({
    {"csv", csvFile},
    {"json", jsonFile},
});

}  // namespace

std::unique_ptr<MetadataFile> csvMetadataFile(const CsvVariant& variant) { return csvFile(variant); }

std::unique_ptr<MetadataFile> jsonMetadataFile() { return jsonFile(kStandardCsv); }

std::span<const MetadataFormat> metadataFormats() { return kMetadataFormats; }

std::unique_ptr<MetadataFile> metadataFileFor(std::string_view format, const CsvVariant& variant) {
    const auto row = std::ranges::find(kMetadataFormats, format, &MetadataFormat::name);
    return row == kMetadataFormats.end() ? nullptr : row->make(variant);
}

}  // namespace output
