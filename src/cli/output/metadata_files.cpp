/*
 * Turns a list of invoices into a CSV or a JSON metadata file. For CSV the file is opened, the
 * optional byte-order mark is written straight to it, and the same handle then goes to a
 * CsvWriter, which writeRows feeds with the header and one record per invoice. For JSON the whole
 * text is built in memory before the disk is touched. Errors travel back as a status prefixed with
 * the step that failed.
 */
#include "cli/output/metadata_files.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <string_view>

#include "cli/output/csv_writer.hpp"
#include "util/file.hpp"
#include "util/json_text.hpp"
#include "util/platform.hpp"
#include "util/unicode.hpp"

namespace cli::output {

namespace {

// The order must match the row array in writeRows, as position alone ties a value to its column.
constexpr std::array<std::string_view, 13> kHeader = {
    "issue_date", "invoice_number", "ksef_number", "invoice_type", "seller_number", "seller_name", "buyer_number",
    "buyer_name", "currency",       "net_amount",  "vat_amount",   "gross_amount",  "invoicing_mode",
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

util::Status writeRows(CsvWriter& csv, const std::vector<Invoice>& invoices, char32_t decimalSeparator) {
    if (auto st = csv.write(kHeader); !st) return util::failure("write header", st.error());
    for (const Invoice& inv : invoices) {
        // The row below holds string_views, so the formatted amounts need named strings that
        // outlive the write.
        const std::string net = formatFloat(decimalSeparator, inv.NetAmount);
        const std::string vat = formatFloat(decimalSeparator, inv.VatAmount);
        const std::string gross = formatFloat(decimalSeparator, inv.GrossAmount);
        const std::array<std::string_view, 13> row = {
            inv.IssueDate,  inv.InvoiceNumber, inv.KsefNumber,   inv.InvoiceType,
            inv.Seller.Nip, inv.Seller.Name,   inv.Buyer.Identifier.Value, inv.Buyer.Name,
            inv.Currency,   net,               vat,              gross,
            inv.InvoicingMode,
        };
        if (auto st = csv.write(row); !st) return util::failure("write row", st.error());
    }
    // Rows may still sit in the writer's buffer, so a write error can first appear here; without
    // this flush it would not reach the returned status.
    if (auto st = csv.flush(); !st) return util::failure("flush csv", st.error());
    return {};
}

}  // namespace

// With ',' as separator, 1234.5 becomes "1234,5". NaN and the infinities return early as fixed
// words, and a text without a full stop passes through unchanged.
std::string formatFloat(char32_t decimalSeparator, double amount) {
    if (std::isnan(amount)) return "NaN";
    if (std::isinf(amount)) return amount > 0 ? "+Inf" : "-Inf";
    std::string text = util::formatPlainDouble(amount);
    if (decimalSeparator == '.') return text;
    if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, util::encodeRune(decimalSeparator));
    return text;
}

util::Status saveToCSV(const std::string& path, const std::vector<Invoice>& invoices, const CsvVariant& variant) {
    auto opened = util::platform::openForWrite(path, 0666, /*alsoForReading=*/true);
    if (!opened) return util::failure("create file", opened.error());
    util::FilePtr file = std::move(*opened);
    // The CSV writer does the buffering; the byte-order mark goes straight to the file.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    // Cleared so that an old errno is not reported; if fwrite fails without setting it, EIO stands
    // in.
    errno = 0;
    if (variant.bom && std::fwrite(kByteOrderMark.data(), 1, kByteOrderMark.size(), file.get()) != kByteOrderMark.size())
        return util::failure("write BOM", util::systemError("write", path, errno ? errno : EIO));
    CsvWriter csv(file.get(), path, variant.separator, variant.crlf);
    auto status = writeRows(csv, invoices, variant.decimalSeparator);
    (void)csv.flush();
    return status;
}

util::Status saveToJSON(const std::string& path, const std::vector<Invoice>& invoices) {
    // Converting first means that a marshalling failure leaves an existing file at path untouched.
    auto text = metadataToJson(invoices);
    if (!text) return util::failure("marshal JSON", text.error());
    if (auto st = util::writeFile(path, *text, 0644); !st) return util::failure("write file", st.error());
    return {};
}

}  // namespace cli::output
