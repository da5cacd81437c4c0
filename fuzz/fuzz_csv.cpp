// The CSV writer on arbitrary field texts: the file, read back by a strict RFC 4180 reader,
// must give the header and exactly the fields written (with CR LF line ends, a CR inside a
// field is dropped and an LF travels as CR LF, which the reader turns back into LF).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "output/metadata_files.hpp"
#include "util/file.hpp"

namespace {

using Records = std::vector<std::vector<std::string>>;

// The folder is made on the first call and its path kept, so each later input in the same process
// uses the same file. mkdtemp writes the final name over the X's, which is why dir is a local
// array and not a pointer to a literal.
const std::string& scratchFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/fuzz-csv-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        return std::string(dir) + "/meta.csv";
    }();
    return path;
}

// Strict reader: every record ends with the line end; quotes only around whole fields.
bool readCsv(std::string_view s, char sep, bool crlf, Records& out) {
    const std::string_view eol = crlf ? "\r\n" : "\n";
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    while (i < s.size()) {
        field.clear();
        // An opening quote counts only as the first character of a field. Inside, a doubled quote
        // stands for one, so "a""b" reads as a"b, and text that ends before the closing quote is
        // refused.
        if (s[i] == '"') {
            ++i;
            for (;;) {
                if (i >= s.size()) return false;
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Folding CR LF to LF here matches expected(), which drops the CR and keeps the
                // LF.
                if (crlf && s.substr(i, 2) == "\r\n") {
                    field.push_back('\n');
                    i += 2;
                    continue;
                }
                field.push_back(s[i++]);
            }
        } else {
            // An unquoted field runs to the separator or a whole line end. A stray quote, CR or LF
            // means the writer should have quoted the field, so the text is refused.
            while (i < s.size() && s[i] != sep && s.substr(i, eol.size()) != eol) {
                if (s[i] == '"' || s[i] == '\r' || s[i] == '\n') return false;
                field.push_back(s[i++]);
            }
        }
        record.push_back(field);
        if (i < s.size() && s[i] == sep) {
            ++i;
            continue;
        }
        // After a field only a separator or a line end may follow: "a"b fails here, and so does a
        // last record without its line end.
        if (s.substr(i, eol.size()) != eol) return false;
        i += eol.size();
        out.push_back(std::move(record));
        record.clear();
    }
    // A record still open means the text stopped right after a separator.
    return record.empty();
}

std::string expected(std::string_view field, bool crlf) {
    std::string e;
    for (char c : field)
        if (!(crlf && c == '\r')) e.push_back(c);
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The low three bits of the first byte choose the form: 5 gives semicolons with a decimal
    // comma, LF line ends and a byte order mark.
    const unsigned mode = data[0];
    const bool excel = mode & 1, crlf = mode & 2, bom = mode & 4;
    const char sep = excel ? ';' : ',';
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> texts;
    // NUL bytes part the ten texts, so none of them contains one. When the input runs out the
    // remaining texts are empty: a, NUL, b gives "a", "b" and eight empty ones. Bytes after a
    // tenth NUL are ignored.
    while (texts.size() < 10) {
        const auto cut = rest.find('\0');
        texts.emplace_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) {
            rest = {};
        } else {
            rest.remove_prefix(cut + 1);
        }
    }
    output::Invoice inv;
    inv.IssueDate = texts[0];
    inv.InvoiceNumber = texts[1];
    inv.KsefNumber = texts[2];
    inv.InvoiceType = texts[3];
    inv.Seller.Nip = texts[4];
    inv.Seller.Name = texts[5];
    inv.Buyer.Identifier.Value = texts[6];
    inv.Buyer.Name = texts[7];
    inv.Currency = texts[8];
    inv.InvoicingMode = texts[9];
    inv.NetAmount = -1234.5;

    auto csv = output::csvMetadataFile({bom, crlf, static_cast<char32_t>(sep), excel ? U',' : U'.'});
    csv->add(inv);
    if (!csv->save(scratchFile())) std::abort();
    auto file = util::readFile(scratchFile());
    if (!file) std::abort();
    std::string_view body = *file;
    if (bom) {
        if (body.substr(0, 3) != "\xEF\xBB\xBF") std::abort();
        body.remove_prefix(3);
    }
    Records records;
    if (!readCsv(body, sep, crlf, records) || records.size() != 2 || records[1].size() != 13) std::abort();
    const std::vector<std::string>& row = records[1];
    // Texts 0 to 8 keep their index as column, while the tenth stands in column 12, after the
    // amounts. Column 9, the net amount, is checked apart because its decimal mark depends on the
    // mode.
    const std::size_t textColumns[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12};
    for (std::size_t k = 0; k < 10; ++k)
        if (row[textColumns[k]] != expected(texts[k], crlf)) std::abort();
    if (row[9] != (excel ? "-1234,5" : "-1234.5")) std::abort();
    return 0;
}
