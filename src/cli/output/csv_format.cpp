/*
 * Turns fields into CSV records appended to a caller's string. The constructor works out once
 * which bytes force quotes, append asks needsQuotes about each field, and appendQuoted writes
 * those that need them. Nothing changes after construction.
 */
#include "cli/output/csv_format.hpp"

#include <algorithm>

#include "util/unicode.hpp"
#include "util/utf8.hpp"

namespace cli::output {

namespace {

// A separator must be one valid character other than NUL, the quote, CR, LF and U+FFFD.
bool validSeparator(char32_t r) {
    return r != 0 && r != '"' && r != '\r' && r != '\n' && r <= 0x10FFFF && !(r >= 0xD800 && r <= 0xDFFF) &&
           r != util::kReplacementChar;
}

}  // namespace

CsvFormat::CsvFormat(char32_t separator, bool useCrlf)
    : separator_(util::encodeRune(separator)), separatorValid_(validSeparator(separator)), useCrlf_(useCrlf) {
    for (const unsigned char c : {'"', '\r', '\n'}) quoteAnywhere_[c] = true;
    if (separator_.size() == 1) quoteAnywhere_[static_cast<unsigned char>(separator_[0])] = true;
    for (char32_t c = 0; c < quoteAtStart_.size(); ++c) quoteAtStart_[c] = util::isUnicodeSpace(c);
}

bool CsvFormat::needsQuotes(std::string_view field) const {
    if (field.empty()) return false;
    // PostgreSQL's COPY reads a bare \. as the end of the data, so it is quoted.
    if (field == "\\.") return true;
    // Going byte by byte is enough: a one-byte separator is ASCII, and no byte of a longer UTF-8
    // character is.
    for (const char c : field)
        if (quoteAnywhere_[static_cast<unsigned char>(c)]) return true;
    if (separator_.size() > 1 && field.find(separator_) != std::string_view::npos) return true;
    const auto first = static_cast<unsigned char>(field[0]);
    // The table is filled by code point but read by first byte, and the two agree only for ASCII.
    // Other leading characters are decoded.
    if (first < quoteAtStart_.size()) return quoteAtStart_[first];
    return util::isUnicodeSpace(util::decodeRune(field, 0).rune);
}

void CsvFormat::appendQuoted(std::string& out, std::string_view field) const {
    out.push_back('"');
    while (!field.empty()) {
        const std::size_t special = std::min(field.find_first_of("\"\r\n"), field.size());
        out.append(field.substr(0, special));
        if (special == field.size()) break;
        switch (field[special]) {
            case '"': out += "\"\""; break;
            // With CR LF line ends a CR is dropped here and the LF brings its own, so a CR LF in
            // the field does not become CR CR LF.
            case '\r':
                if (!useCrlf_) out.push_back('\r');
                break;
            default: out += useCrlf_ ? "\r\n" : "\n"; break;
        }
        field.remove_prefix(special + 1);
    }
    out.push_back('"');
}

util::Status CsvFormat::append(std::string& out, std::span<const std::string_view> fields) const {
    // Checked before out is touched, so a failure leaves no partial record. With separator ; the
    // fields a and b;c give a;"b;c".
    if (!separatorValid_) return util::failure("csv: invalid field or comment delimiter");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.append(separator_);
        if (needsQuotes(fields[i])) appendQuoted(out, fields[i]);
        else out.append(fields[i]);
    }
    out += useCrlf_ ? "\r\n" : "\n";
    return {};
}

}  // namespace cli::output
