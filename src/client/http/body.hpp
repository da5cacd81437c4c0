#pragma once
// A request body: bytes, and regions of open files that are read only while the request
// travels, so that a large upload is never held in memory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/error.hpp"

namespace client::http {

class Body {
public:
    struct FileRegion {
        std::FILE* file = nullptr;  // borrowed; stays open while the body is used
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    Body() = default;
    explicit Body(std::string bytes);

    void append(std::string_view bytes);
    void appendFile(FileRegion region);

    std::uint64_t size() const { return size_; }
    // The bytes when the body holds no file region; otherwise null.
    const std::string* plainBytes() const;
    // The whole content, file regions read in.
    util::Result<std::string> render() const;

    // Reads the body from its start, in order; each file region is sought before it is read,
    // so the same body can be read again (libcurl rewinds when it must resend).
    class Reader {
    public:
        explicit Reader(const Body& body) : body_(&body) {}
        // Up to n bytes into out; 0 at the end. A file that fails or ends early is an error.
        util::Result<std::size_t> read(char* out, std::size_t n);
        void rewind() { piece_ = 0, at_ = 0; }

    private:
        const Body* body_;
        std::size_t piece_ = 0;
        std::uint64_t at_ = 0;  // within the current piece
    };

private:
    std::vector<std::variant<std::string, FileRegion>> pieces_;
    std::uint64_t size_ = 0;
};

}  // namespace client::http
