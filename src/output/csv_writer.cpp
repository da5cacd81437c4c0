#include "output/csv_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "util/file.hpp"

namespace output {

CsvWriter::CsvWriter(std::FILE* file, std::string path, char32_t separator, bool useCrlf)
    : file_(file),
      path_(std::move(path)),
      format_(separator, useCrlf) {
    buffer_.reserve(kBufferSize * 2);
}

util::Status CsvWriter::write(std::span<const std::string_view> fields) {
    if (!error_) return error_;
    if (auto st = format_.append(buffer_, fields); !st) return st;
    return drainIfFull();
}

util::Status CsvWriter::writeRendered(std::string_view records) {
    if (!error_) return error_;
    // A buffer's worth at a time, so that the file sees the same whole buffers.
    while (!records.empty()) {
        const std::size_t take = std::min(records.size(), kBufferSize);
        buffer_.append(records.substr(0, take));
        records.remove_prefix(take);
        if (auto st = drainIfFull(); !st) return st;
    }
    return {};
}

// A buffer that overflows goes out in whole buffers; the rest waits for the next row.
util::Status CsvWriter::drainIfFull() {
    if (buffer_.size() <= kBufferSize) return {};
    return writeOut(buffer_.size() - buffer_.size() % kBufferSize);
}

util::Status CsvWriter::flush() { return writeOut(buffer_.size()); }

util::Status CsvWriter::writeOut(std::size_t count) {
    if (!error_) return error_;
    if (count == 0) return {};
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, count, file_) != count || std::fflush(file_) != 0) {
        error_ = std::unexpected(util::systemError("write", path_, errno ? errno : EIO));
        return error_;
    }
    buffer_.erase(0, count);
    return {};
}

}  // namespace output
