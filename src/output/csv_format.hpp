#pragma once
// CSV records as text: chosen field separator, CR LF or LF line ends, and the quoting rules
// that spreadsheet programs and standard CSV readers read back.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace output {

class CsvFormat {
public:
    CsvFormat(char32_t separator, bool useCrlf);

    // Appends one record with its line end to out; fails, appending nothing, for a
    // separator that cannot delimit fields.
    util::Status append(std::string& out, std::span<const std::string_view> fields) const;

private:
    bool needsQuotes(std::string_view field) const;
    bool hasQuoteAnywhereByte(std::string_view field) const;
    char* putField(char* p, std::string_view field) const;
    char* putQuoted(char* p, std::string_view field) const;

    std::string separator_;
    bool separatorValid_;
    bool useCrlf_;
    // Bytes that make a field quoted wherever they stand (the quote, CR, LF, a one-byte
    // separator; the quote again for a longer one), eight copies of each for a test of eight
    // bytes at once, and ASCII bytes that make it quoted at its start (white space).
    std::array<bool, 256> quoteAnywhere_{};
    std::array<std::uint64_t, 4> quoteAnywhereWords_{};
    std::array<bool, 128> quoteAtStart_{};
};

}  // namespace output
