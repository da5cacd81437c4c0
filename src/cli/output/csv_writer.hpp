#pragma once
// A buffered CSV record writer over an open file: chosen field separator, CR LF or LF line
// ends, and the quoting rules that spreadsheet programs and standard CSV readers read back.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace cli::output {

class CsvWriter {
public:
    // The file stays owned by the caller; path only names it in error texts.
    CsvWriter(std::FILE* file, std::string path, char32_t separator, bool useCrlf);

    // Appends one record; fails for a separator that cannot delimit fields or when a write
    // of the full buffer to the file fails. After a failure every later call fails the same way.
    util::Status write(std::span<const std::string_view> fields);
    // Writes out what is buffered.
    util::Status flush();

    // Rows reach the file in whole buffers, so a failing file fails at the row that fills one.
    static constexpr std::size_t kBufferSize = 4096;

private:
    bool needsQuotes(std::string_view field) const;
    void appendQuoted(std::string_view field);
    util::Status drainIfFull();
    util::Status writeOut(std::size_t count);

    std::FILE* file_;
    std::string path_;
    std::string separator_;
    bool separatorValid_;
    bool useCrlf_;
    std::string buffer_;
    util::Status error_;
};

}  // namespace cli::output
