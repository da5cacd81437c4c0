#pragma once
// A long text built by appending, held in pieces of about a mebibyte: it never needs one
// block of its whole size, nor the twice-as-large block of a string that grows by doubling.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {

class ChunkedText {
public:
    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
    // Room kept free at the end of a piece for the next append; a longer one grows its piece.
    static constexpr std::size_t kSlack = std::size_t{64} << 10;

    // The piece to append the next part to: the last one, or a new one once it is nearly full.
    std::string& back() {
        if (chunks_.empty() || chunks_.back().size() > kChunkSize - kSlack) {
            chunks_.emplace_back();
            chunks_.back().reserve(kChunkSize);
        }
        return chunks_.back();
    }

    std::vector<std::string_view> pieces() const { return {chunks_.begin(), chunks_.end()}; }

private:
    std::vector<std::string> chunks_;
};

}  // namespace util
