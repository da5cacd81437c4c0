/*
 * Formats CSV records into a buffer and passes it to an open file in multiples of kBufferSize. A
 * row goes through write, which quotes fields as needed, then drainIfFull, then writeOut, the one
 * place that touches the file. The last rows stay in the buffer until flush, which the caller must
 * call before closing the file, as destruction writes nothing.
 */
#include "cli/output/csv_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "util/file.hpp"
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

CsvWriter::CsvWriter(std::FILE* file, std::string path, char32_t separator, bool useCrlf)
    : file_(file),
      path_(std::move(path)),
      separator_(util::encodeRune(separator)),
      separatorValid_(validSeparator(separator)),
      useCrlf_(useCrlf) {
    // At most kBufferSize bytes stay between rows, so a row of up to 4096 bytes fits without the
    // buffer being moved.
    buffer_.reserve(kBufferSize * 2);
}

bool CsvWriter::needsQuotes(std::string_view field) const {
    if (field.empty()) return false;
    if (field == "\\.") return true;
    if (separator_.size() == 1) {
        const char sep = separator_[0];
        for (const char c : field)
            if (c == sep || c == '"' || c == '\r' || c == '\n') return true;
    } else if (field.find(separator_) != std::string_view::npos || field.find_first_of("\"\r\n") != std::string_view::npos) {
        return true;
    }
    // A leading space is quoted because some readers trim it. The field is not empty here, so
    // there is a character to decode.
    return util::isUnicodeSpace(util::decodeRune(field, 0).rune);
}

void CsvWriter::appendQuoted(std::string_view field) {
    buffer_.push_back('"');
    while (!field.empty()) {
        const std::size_t special = std::min(field.find_first_of("\"\r\n"), field.size());
        buffer_.append(field.substr(0, special));
        if (special == field.size()) break;
        switch (field[special]) {
            case '"': buffer_ += "\"\""; break;
            // A CR is dropped when LF is written as CR LF, or a CR LF in the field would come out
            // with two CRs.
            case '\r':
                if (!useCrlf_) buffer_.push_back('\r');
                break;
            default: buffer_ += useCrlf_ ? "\r\n" : "\n"; break;
        }
        field.remove_prefix(special + 1);
    }
    buffer_.push_back('"');
}

util::Status CsvWriter::write(std::span<const std::string_view> fields) {
    if (!error_) return error_;
    // This failure is not kept in error_, but separatorValid_ never changes, so each write gives
    // it again and buffers nothing.
    if (!separatorValid_) return util::failure("csv: invalid field or comment delimiter");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) buffer_.append(separator_);
        if (needsQuotes(fields[i])) appendQuoted(fields[i]);
        else buffer_.append(fields[i]);
    }
    buffer_ += useCrlf_ ? "\r\n" : "\n";
    return drainIfFull();
}

// A buffer that overflows goes out in whole buffers; the rest waits for the next row.
util::Status CsvWriter::drainIfFull() {
    if (buffer_.size() <= kBufferSize) return {};
    // With 9000 bytes buffered, 9000 % 4096 is 808, so 8192 go out and 808 stay. Exactly 4096
    // bytes still wait.
    return writeOut(buffer_.size() - buffer_.size() % kBufferSize);
}

util::Status CsvWriter::flush() { return writeOut(buffer_.size()); }

util::Status CsvWriter::writeOut(std::size_t count) {
    if (!error_) return error_;
    if (count == 0) return {};
    // Cleared so that an older errno is not reported; if the failed call sets none, EIO stands in.
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, count, file_) != count || std::fflush(file_) != 0) {
        // Part of the data may already be in the file, so the error is kept and the buffer is not
        // sent again, which could repeat bytes.
        error_ = std::unexpected(util::systemError("write", path_, errno ? errno : EIO));
        return error_;
    }
    buffer_.erase(0, count);
    return {};
}

}  // namespace cli::output
