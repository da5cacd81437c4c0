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
    // The file gets, by the end of the call, what the buffer would have given it taking the
    // records a buffer's worth at a time, in at most two writes. Of such a pass only the
    // count of bytes left in the buffer matters, which the loop finds.
    std::size_t left = buffer_.size();
    bool wrote = false;
    for (std::size_t rest = records.size(); rest > 0;) {
        const std::size_t take = std::min(rest, kBufferSize);
        rest -= take;
        left += take;
        if (left > kBufferSize) {
            left %= kBufferSize;
            wrote = true;
        }
    }
    if (!wrote) {
        buffer_.append(records);
        return {};
    }
    // A write takes the buffer whole and at least a buffer's worth: what is left is all records.
    if (auto st = writeOut(buffer_.size()); !st) return st;
    if (auto st = writeBytes(records.substr(0, records.size() - left)); !st) return st;
    buffer_.assign(records.substr(records.size() - left));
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
