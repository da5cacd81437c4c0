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
    // The file sees what the buffer would give it, in fewer writes: the buffer is topped up,
    // and once more follows, it goes out with every whole buffer's worth of records that has
    // more after it, straight from the records; the rest waits in the buffer.
    const std::size_t top = std::min(records.size(), kBufferSize - std::min(buffer_.size(), kBufferSize));
    buffer_.append(records.substr(0, top));
    records.remove_prefix(top);
    if (records.empty()) return {};
    if (auto st = writeOut(buffer_.size()); !st) return st;
    const std::size_t whole = (records.size() - 1) / kBufferSize * kBufferSize;
    if (auto st = writeBytes(records.substr(0, whole)); !st) return st;
    buffer_.assign(records.substr(whole));
    return {};
}

// A buffer that overflows goes out in whole buffers; the rest waits for the next row.
util::Status CsvWriter::drainIfFull() {
    if (buffer_.size() <= kBufferSize) return {};
    return writeOut(buffer_.size() - buffer_.size() % kBufferSize);
}

util::Status CsvWriter::flush() { return writeOut(buffer_.size()); }

util::Status CsvWriter::writeOut(std::size_t count) {
    if (auto st = writeBytes(std::string_view(buffer_).substr(0, count)); !st) return st;
    buffer_.erase(0, count);
    return {};
}

util::Status CsvWriter::writeBytes(std::string_view bytes) {
    if (!error_) return error_;
    if (bytes.empty()) return {};
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
        error_ = std::unexpected(util::systemError("write", path_, errno ? errno : EIO));
        return error_;
    }
    return {};
}

}  // namespace output
