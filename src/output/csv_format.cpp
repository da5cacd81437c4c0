#include "output/csv_format.hpp"

#include <algorithm>
#include <cstring>

#include "util/unicode.hpp"
#include "util/utf8.hpp"

namespace output {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// A separator must be one valid character other than NUL, the quote, CR, LF and U+FFFD.
bool validSeparator(char32_t r) {
    return r != 0 && r != '"' && r != '\r' && r != '\n' && r <= 0x10FFFF && !(r >= 0xD800 && r <= 0xDFFF) &&
           r != util::kReplacementChar;
}

}  // namespace

CsvFormat::CsvFormat(char32_t separator, bool useCrlf)
    : separator_(util::encodeRune(separator)),
      separatorValid_(validSeparator(separator)),
      useCrlf_(useCrlf) {
    const unsigned char oneByteSeparator = separator_.size() == 1 ? static_cast<unsigned char>(separator_[0]) : '"';
    const std::array<unsigned char, 4> anywhere = {'"', '\r', '\n', oneByteSeparator};
    for (std::size_t i = 0; i < anywhere.size(); ++i) {
        quoteAnywhere_[anywhere[i]] = true;
        quoteAnywhereWords_[i] = kOnes * anywhere[i];
    }
    for (char32_t c = 0; c < quoteAtStart_.size(); ++c) quoteAtStart_[c] = util::isUnicodeSpace(c);
}

// Fields are tested eight bytes at a time, the last word overlapping the one before: a byte
// equal to c shows as a zero byte of the word xor c, which the usual test finds.
bool CsvFormat::hasQuoteAnywhereByte(std::string_view field) const {
    const std::size_t n = field.size();
    if (n < 8) {
        for (const char c : field)
            if (quoteAnywhere_[static_cast<unsigned char>(c)]) return true;
        return false;
    }
    for (std::size_t i = 0;; i += 8) {
        const std::size_t at = std::min(i, n - 8);
        std::uint64_t word;
        std::memcpy(&word, field.data() + at, 8);
        std::uint64_t zeros = 0;
        for (const std::uint64_t c : quoteAnywhereWords_) {
            const std::uint64_t x = word ^ c;
            zeros |= (x - kOnes) & ~x & kHighs;
        }
        if (zeros != 0) return true;
        if (at == n - 8) return false;
    }
}

bool CsvFormat::needsQuotes(std::string_view field) const {
    if (field.empty()) return false;
    if (field == "\\.") return true;
    if (hasQuoteAnywhereByte(field)) return true;
    if (separator_.size() > 1 && field.find(separator_) != std::string_view::npos) return true;
    const auto first = static_cast<unsigned char>(field[0]);
    if (first < quoteAtStart_.size()) return quoteAtStart_[first];
    return util::isUnicodeSpace(util::decodeRune(field, 0).rune);
}

// Writes a field at p, which has room for twice its size and two more bytes; returns the end.
char* CsvFormat::putField(char* p, std::string_view field) const {
    if (needsQuotes(field)) return putQuoted(p, field);
    std::memcpy(p, field.data(), field.size());
    return p + field.size();
}

char* CsvFormat::putQuoted(char* p, std::string_view field) const {
    *p++ = '"';
    for (const char c : field) {
        switch (c) {
            case '"':
                *p++ = '"';
                *p++ = '"';
                break;
            case '\r':
                if (!useCrlf_) *p++ = '\r';
                break;
            case '\n':
                if (useCrlf_) *p++ = '\r';
                *p++ = '\n';
                break;
            default: *p++ = c; break;
        }
    }
    *p++ = '"';
    return p;
}

util::Status CsvFormat::append(std::string& out, std::span<const std::string_view> fields) const {
    if (!separatorValid_) return util::failure("csv: invalid field or comment delimiter");
    // The record is written in place, into room for its longest form.
    std::size_t most = 2;
    for (const std::string_view field : fields) most += 2 * field.size() + 2 + separator_.size();
    const std::size_t size = out.size();
    // Grown here, by doubling, so that resize_and_overwrite never allocates itself.
    if (size + most > out.capacity()) out.reserve(std::max(size + most, 2 * out.capacity()));
    out.resize_and_overwrite(size + most, [&](char* base, std::size_t) {
        char* p = base + size;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) p = std::copy_n(separator_.data(), separator_.size(), p);
            p = putField(p, fields[i]);
        }
        if (useCrlf_) *p++ = '\r';
        *p++ = '\n';
        return static_cast<std::size_t>(p - base);
    });
    return {};
}

}  // namespace output
