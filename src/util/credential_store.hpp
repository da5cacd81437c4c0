#pragma once
// The user's own store of a program's credentials: on Windows the Credential Manager, where the
// system protects each secret; elsewhere one file that only its user may read, because a server
// without a desktop has no keyring to ask. The build chooses the side
// (platform_credentials_*.cpp).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace util {

struct Credential {
    std::string name;    // unique in the store, compared without regard to ASCII letter case
    std::string user;    // shown in lists
    std::string note;    // shown in lists
    std::string secret;  // never shown; empty in what list() gives
};

class CredentialStore {
public:
    // The store of program: on Windows its generic credentials "<program>:<name>"; elsewhere
    // the file <user's configuration folder>/<program>/<fileName>, mode 0600 in a folder of mode
    // 0700. Error when the environment names no configuration folder.
    static Result<CredentialStore> forProgram(std::string_view program, std::string_view fileName);
    // A store kept at an exact place (tests): the file's path, or the Windows prefix.
    explicit CredentialStore(std::string place) : place_(std::move(place)) {}

    // Where the credentials are kept, for messages and lists ("/home/a/.config/x/profiles",
    // "the Windows Credential Manager").
    std::string where() const;
    // Every credential, in the order of their names, without their secrets.
    Result<std::vector<Credential>> list() const;
    Result<std::optional<Credential>> find(std::string_view name) const;
    // Adds the credential, or replaces the one of the same name. A name is not empty and
    // holds no blank or control character.
    Status save(const Credential& credential) const;
    // False when the store holds no credential of that name.
    Result<bool> remove(std::string_view name) const;

private:
    std::string place_;
};

}  // namespace util
