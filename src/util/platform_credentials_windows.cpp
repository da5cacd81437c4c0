// Windows side of the credential store: the user's Credential Manager, one generic credential
// "<program>:<name>" per credential, its secret protected by the system (the user sees the
// entries, never the secrets, under Control Panel > Credential Manager > Windows Credentials).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincred.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "util/ascii.hpp"
#include "util/credential_store.hpp"
#include "util/platform_windows_text.hpp"

namespace util {

namespace {

using platform::narrow;
using platform::widen;

// Listing, finding, saving and removing each turn a name into the target place_ + name, hand it as
// UTF-16 to one system call and report ERROR_NOT_FOUND as an empty list, nullopt or false, not as
// an error. forProgram makes place_, and credentialOf cuts the same prefix off again, so callers
// see bare names. Memory the system allocates for results is held by the two owning pointers below
// and goes back through CredFree.
struct CredentialsFree {
    void operator()(void* p) const noexcept { ::CredFree(p); }
};
using OwnedCredential = std::unique_ptr<CREDENTIALW, CredentialsFree>;
using OwnedCredentials = std::unique_ptr<PCREDENTIALW[], CredentialsFree>;

// Reads GetLastError itself, so it must run before another system call can overwrite the failed
// call's code.
std::unexpected<Error> windowsFailure(std::string_view what, const std::string& target) {
    return failure(fmt::format("{} {} in the Windows Credential Manager: Windows error {}", what, target,
                               static_cast<unsigned long>(::GetLastError())));
}

// The secret is kept as UTF-16, as the system's own tools keep a password.
std::string secretOf(const CREDENTIALW& c) {
    // CredentialBlobSize counts bytes and the blob need not end in a zero: 16 bytes make 8
    // wchar_t. The wstring adds the terminator that c_str() needs.
    const std::wstring wide(reinterpret_cast<const wchar_t*>(c.CredentialBlob), c.CredentialBlobSize / sizeof(wchar_t));
    return narrow(wide.c_str());
}

// With the prefix "app:", prefixSize is 4 and the target "app:db" gives the name "db". The min
// keeps substr from throwing on a target shorter than the prefix.
Credential credentialOf(const CREDENTIALW& c, std::size_t prefixSize, bool withSecret) {
    const std::string target = narrow(c.TargetName);
    return {target.substr(std::min(prefixSize, target.size())), narrow(c.UserName), narrow(c.Comment),
            withSecret ? secretOf(c) : std::string()};
}

}  // namespace

Result<CredentialStore> CredentialStore::forProgram(std::string_view program, std::string_view) {
    return CredentialStore(std::string(program) + ":");
}

std::string CredentialStore::where() const { return "the Windows Credential Manager"; }

Result<std::vector<Credential>> CredentialStore::list() const {
    DWORD count = 0;
    PCREDENTIALW* found = nullptr;
    // The trailing * makes the filter match every target that begins with the prefix.
    if (!::CredEnumerateW(widen(place_ + "*").c_str(), 0, &count, &found)) {
        if (::GetLastError() == ERROR_NOT_FOUND) return std::vector<Credential>{};
        return windowsFailure("list", place_ + "*");
    }
    // The array and its entries are one allocation, so a single CredFree releases them;
    // credentialOf copies the texts out first.
    const OwnedCredentials owned(found);
    std::vector<Credential> all;
    // Other types of credential can match the prefix too, but find and remove ask for generic ones
    // only, so the list does the same.
    for (DWORD i = 0; i < count; ++i)
        if (found[i]->Type == CRED_TYPE_GENERIC) all.push_back(credentialOf(*found[i], place_.size(), false));
    std::ranges::sort(all,
                      [](const Credential& a, const Credential& b) { return lowerAscii(a.name) < lowerAscii(b.name); });
    return all;
}

Result<std::optional<Credential>> CredentialStore::find(std::string_view name) const {
    const std::string target = place_ + std::string(name);
    PCREDENTIALW found = nullptr;
    if (!::CredReadW(widen(target).c_str(), CRED_TYPE_GENERIC, 0, &found)) {
        if (::GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
        return windowsFailure("read", target);
    }
    const OwnedCredential owned(found);
    return std::optional<Credential>(credentialOf(*found, place_.size(), true));
}

Status CredentialStore::save(const Credential& credential) const {
    if (credential.name.empty() || std::ranges::any_of(credential.name, [](char c) {
            // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed,
            // and the name would be refused as a blank.
            return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
        }))
        return failure("a credential's name must not be empty nor hold blanks or control characters");
    const std::string target = place_ + credential.name;
    // CREDENTIALW takes pointers to writable text, so these strings must stay alive and unchanged
    // until CredWriteW returns.
    std::wstring wideTarget = widen(target), user = widen(credential.user), note = widen(credential.note);
    std::wstring secret = widen(credential.secret);
    // The size is in bytes, without the terminator: "abc" takes 6.
    const std::size_t bytes = secret.size() * sizeof(wchar_t);
    if (bytes > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return failure(fmt::format("the secret is too long for the Windows Credential Manager (at most {} characters)",
                                   CRED_MAX_CREDENTIAL_BLOB_SIZE / sizeof(wchar_t)));
    CREDENTIALW c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = wideTarget.data();
    c.Comment = note.data();
    c.UserName = user.data();
    c.CredentialBlobSize = static_cast<DWORD>(bytes);
    c.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;  // this user on this machine; it does not roam
    // Writing replaces an entry with the same target. The outcome is kept so that the UTF-16 copy
    // of the secret is wiped on failure too.
    const BOOL written = ::CredWriteW(&c, 0);
    ::SecureZeroMemory(secret.data(), bytes);
    if (!written) return windowsFailure("write", target);
    return {};
}

Result<bool> CredentialStore::remove(std::string_view name) const {
    const std::string target = place_ + std::string(name);
    if (::CredDeleteW(widen(target).c_str(), CRED_TYPE_GENERIC, 0)) return true;
    if (::GetLastError() == ERROR_NOT_FOUND) return false;
    return windowsFailure("delete", target);
}

}  // namespace util
