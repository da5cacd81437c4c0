#pragma once
// SHA-256 digests, from the system's cryptography (libcrypto on POSIX systems, bcrypt on
// Windows), for telling whether two files hold the same bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// A digest fed in pieces; hex() ends it.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string sha256Hex(std::string_view bytes);

struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;
};
// Reads the file at path in pieces. Errors as opening or reading it ("open <path>: ...").
Result<FileDigest> digestFile(const std::string& path);

}  // namespace util
