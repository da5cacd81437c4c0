#pragma once
// CSV records as text: chosen field separator, CR LF or LF line ends, and the quoting rules
// that spreadsheet programs and standard CSV readers read back.
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace cli::output {

class CsvFormat {
public:
    CsvFormat(char32_t separator, bool useCrlf);

    // Appends one record with its line end to out; fails, appending nothing, for a
    // separator that cannot delimit fields.
    util::Status append(std::string& out, std::span<const std::string_view> fields) const;

private:
    bool needsQuotes(std::string_view field) const;
    void appendQuoted(std::string& out, std::string_view field) const;

    std::string separator_;
    bool separatorValid_;
    bool useCrlf_;
};

}  // namespace cli::output
