/*
 * Keeps a request body as an ordered list of strings and file regions, with a running total of
 * their sizes. Empty input adds no piece, so each piece holds at least one byte. A Reader walks
 * the list by piece index and offset, and render drives one until the total is filled.
 */
#include "client/http/body.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/platform.hpp"

namespace client::http {

Body::Body(std::string bytes) : size_(bytes.size()) {
    if (!bytes.empty()) pieces_.emplace_back(std::move(bytes));
}

void Body::append(std::string_view bytes) {
    if (bytes.empty()) return;
    size_ += bytes.size();
    // Growing the last string keeps a body of bytes alone in one piece, which plainBytes relies
    // on.
    if (!pieces_.empty()) {
        if (auto* last = std::get_if<std::string>(&pieces_.back())) {
            last->append(bytes);
            return;
        }
    }
    pieces_.emplace_back(std::string(bytes));
}

void Body::appendFile(FileRegion region) {
    if (region.size == 0) return;
    size_ += region.size;
    pieces_.emplace_back(region);
}

const std::string* Body::plainBytes() const {
    static const std::string kEmpty;
    // An empty body yields an empty string, so null means that a file region is present.
    if (pieces_.empty()) return &kEmpty;
    return pieces_.size() == 1 ? std::get_if<std::string>(&pieces_.front()) : nullptr;
}

util::Result<std::string> Body::render() const {
    std::string out(static_cast<std::size_t>(size_), '\0');
    Reader reader(*this);
    std::size_t done = 0;
    while (done < out.size()) {
        auto got = reader.read(out.data() + done, out.size() - done);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        done += *got;
    }
    return out;
}

// With pieces of 3 and 5 bytes and n = 4, the first call takes 3 + 1 and leaves at_ at 1; the
// second returns the last 4, the third 0.
util::Result<std::size_t> Body::Reader::read(char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n && piece_ < body_->pieces_.size()) {
        const auto& piece = body_->pieces_[piece_];
        std::uint64_t pieceSize = 0;
        std::size_t got = 0;
        const std::size_t room = n - done;
        if (const auto* bytes = std::get_if<std::string>(&piece)) {
            pieceSize = bytes->size();
            got = static_cast<std::size_t>(std::min<std::uint64_t>(room, pieceSize - at_));
            std::memcpy(out + done, bytes->data() + at_, got);
        } else {
            const auto& region = std::get<FileRegion>(piece);
            pieceSize = region.size;
            // Later reads of the region go on from the file's own position, so nothing else may
            // move it between calls.
            if (at_ == 0) {
                if (auto st = util::platform::seekFile(region.file, region.offset); !st)
                    return util::failure("request body", st.error());
            }
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, pieceSize - at_));
            got = std::fread(out + done, 1, want, region.file);
            if (got < want) {
                if (std::ferror(region.file))
                    return util::failure(std::string("request body: read: ") + std::strerror(errno));
                return util::failure("request body: the file is shorter than when the upload began");
            }
        }
        done += got;
        at_ += got;
        // Resetting at_ also makes the next region seek, even one in the same file.
        if (at_ == pieceSize) ++piece_, at_ = 0;
    }
    return done;
}

}  // namespace client::http
