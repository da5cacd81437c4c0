#pragma once
// A buffered CSV record writer over an open file (the records' text: csv_format.hpp).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "output/csv_format.hpp"
#include "util/error.hpp"

namespace output {

class CsvWriter {
public:
    // The file stays owned by the caller; path only names it in error texts.
    CsvWriter(std::FILE* file, std::string path, char32_t separator, bool useCrlf);

    // Appends one record; fails for a separator that cannot delimit fields or when a write
    // of the full buffer to the file fails. After a failure every later call fails the same way.
    util::Status write(std::span<const std::string_view> fields);
    // Appends records already in this writer's format, as write would have appended them.
    util::Status writeRendered(std::string_view records);
    // Writes out what is buffered.
    util::Status flush();

    // Rows reach the file in whole buffers, so a failing file fails at the row that fills one.
    static constexpr std::size_t kBufferSize = 4096;

private:
    util::Status drainIfFull();
    util::Status writeOut(std::size_t count);
    util::Status writeBytes(std::string_view bytes);

    std::FILE* file_;
    std::string path_;
    CsvFormat format_;
    std::string buffer_;
    util::Status error_;
};

}  // namespace output
