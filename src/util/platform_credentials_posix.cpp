// POSIX side of the credential store: one file, private to its user, since a server without a
// desktop has no keyring to ask. It is read only when nobody else could have read or changed it,
// as ssh treats its keys, and written whole, beside itself, then moved into place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ranges>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "util/ascii.hpp"
#include "util/base64.hpp"
#include "util/credential_store.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"

namespace util {

namespace {

constexpr std::string_view kHeader =
    "# Credentials: a name, then user, note and secret in Base64, one per line.\n"
    "# Written whole by the program; keep this file private (mode 0600).\n";

// A file or folder that anybody but its user could read or change is not used: a key in it may
// be known, or may have been put there by somebody else.
Status checkPrivate(const std::string& path, const struct stat& st, bool folder) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me)
        return failure(
            fmt::format("{} belongs to another user (uid {}), so it is not used: remove it, or make it "
                        "yours with: chown {} {}",
                        path, st.st_uid, me, path));
    if ((st.st_mode & 0066) != 0)
        return failure(
            fmt::format("{} can be read or written by other users (mode {:04o}), so it is not used: "
                        "chmod {} {}",
                        path, st.st_mode & 07777, folder ? "700" : "600", path));
    return {};
}

// Whether the folder is there, and private.
Result<bool> checkFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        return std::unexpected(systemError("stat", folder, errno));
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(systemError("open", folder, ENOTDIR));
    if (auto ok = checkPrivate(folder, st, true); !ok) return std::unexpected(ok.error());
    return true;
}

struct FdCloser {
    int fd = -1;
    explicit FdCloser(int f) : fd(f) {}
    FdCloser(FdCloser&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FdCloser& operator=(FdCloser&&) = delete;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// The file's text; empty when there is no file.
Result<std::string> readPrivate(const std::string& path) {
    auto folder = checkFolder(dirName(path));
    if (!folder) return std::unexpected(folder.error());
    if (!*folder) return std::string();
    // The checks look at the file that is read: no link is followed, and the one open file is
    // both checked and read.
    FdCloser file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT) return std::string();
        if (errno == ELOOP)
            return failure(fmt::format("{} is a symbolic link, so it is not used: put the file itself there", path));
        return std::unexpected(systemError("open", path, errno));
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(systemError("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return failure(fmt::format("{} is not a file, so it is not used", path));
    if (auto ok = checkPrivate(path, st, false); !ok) return std::unexpected(ok.error());
    FilePtr f(::fdopen(file.fd, "rb"));
    if (!f) return std::unexpected(systemError("open", path, errno));
    file.fd = -1;  // the FILE owns it now
    std::string text;
    if (auto read = appendRest(text, f.get()); !read) return failure("read " + path, read.error());
    return text;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (const auto part : std::views::split(line, ' ')) fields.emplace_back(part.begin(), part.end());
    return fields;
}

// A line "name user note secret", the last three in Base64.
std::optional<Credential> credentialOf(std::string_view line) {
    const auto fields = fieldsOf(line);
    if (fields.size() != 4 || fields[0].empty()) return std::nullopt;
    Credential c{std::string(fields[0]), {}, {}, {}};
    for (auto [field, text] : {std::pair{&c.user, fields[1]}, {&c.note, fields[2]}, {&c.secret, fields[3]}}) {
        auto decoded = base64Decode(text);
        if (!decoded) return std::nullopt;
        *field = std::move(*decoded);
    }
    return c;
}

// Every credential of the text, secrets too. A line that is no credential is an error that
// names its number, never its content.
Result<std::vector<Credential>> parse(std::string_view text, const std::string& path) {
    std::vector<Credential> all;
    std::size_t number = 0;
    for (const auto part : std::views::split(text, '\n')) {
        ++number;
        std::string_view line(part.begin(), part.end());
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        auto c = credentialOf(line);
        if (!c) return failure(fmt::format("read {}: line {} is not a credential", path, number));
        all.push_back(std::move(*c));
    }
    return all;
}

std::string format(const std::vector<Credential>& all) {
    std::string text(kHeader);
    for (const auto& c : all)
        text +=
            fmt::format("{} {} {} {}\n", c.name, base64Encode(c.user), base64Encode(c.note), base64Encode(c.secret));
    return text;
}

Result<std::vector<Credential>> readAll(const std::string& path) {
    auto text = readPrivate(path);
    if (!text) return std::unexpected(text.error());
    return parse(*text, path);
}

Status writeAll(const std::string& path, std::vector<Credential> all) {
    std::ranges::sort(all,
                      [](const Credential& a, const Credential& b) { return lowerAscii(a.name) < lowerAscii(b.name); });
    return writeFile(path, format(all), 0600);
}

// Changes are read, made and written whole under the lock of the file's folder, so that of two
// runs saving at once neither loses the other's credential. The system drops the lock when its
// process ends, however it ends.
Result<FdCloser> lockFolder(const std::string& folder, const std::string& path) {
    const std::string lock = folder + "/." + baseName(path) + ".lock";
    FdCloser held{::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (held.fd < 0) return std::unexpected(systemError("open", lock, errno));
    while (::flock(held.fd, LOCK_EX) != 0)
        if (errno != EINTR) return std::unexpected(systemError("lock", lock, errno));
    return held;
}

// Reads every credential, lets change alter them and writes them back, under the lock; change
// says whether anything changed. A folder that is missing is made when create says so; else
// there is nothing to change.
template <class Change>
Result<bool> changeAll(const std::string& path, bool create, Change&& change) {
    const std::string folder = dirName(path);
    if (create) {
        if (auto made = platform::makeDirectories(folder, 0700); !made) return std::unexpected(made.error());
    }
    auto there = checkFolder(folder);
    if (!there) return std::unexpected(there.error());
    if (!*there) return false;
    auto lock = lockFolder(folder, path);
    if (!lock) return std::unexpected(lock.error());
    auto all = readAll(path);
    if (!all) return std::unexpected(all.error());
    if (!change(*all)) return false;
    if (auto written = writeAll(path, std::move(*all)); !written) return std::unexpected(written.error());
    return true;
}

auto named(std::string_view name) {
    return [name](const Credential& c) { return equalNoCase(c.name, name); };
}

}  // namespace

Result<CredentialStore> CredentialStore::forProgram(std::string_view program, std::string_view fileName) {
    auto config = platform::userConfigDirectory();
    if (!config) return std::unexpected(config.error());
    return CredentialStore(fmt::format("{}/{}/{}", *config, program, fileName));
}

std::string CredentialStore::where() const { return place_; }

Result<std::vector<Credential>> CredentialStore::list() const {
    auto all = readAll(place_);
    if (!all) return all;
    for (auto& c : *all) c.secret.clear();
    return all;
}

Result<std::optional<Credential>> CredentialStore::find(std::string_view name) const {
    auto all = readAll(place_);
    if (!all) return std::unexpected(all.error());
    const auto it = std::ranges::find_if(*all, named(name));
    if (it == all->end()) return std::nullopt;
    return std::optional<Credential>(std::move(*it));
}

Status CredentialStore::save(const Credential& credential) const {
    if (credential.name.empty() || std::ranges::any_of(credential.name, [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
        }))
        return failure("a credential's name must not be empty nor hold blanks or control characters");
    auto changed = changeAll(place_, true, [&credential](std::vector<Credential>& all) {
        std::erase_if(all, named(credential.name));
        all.push_back(credential);
        return true;
    });
    if (!changed) return std::unexpected(changed.error());
    return {};
}

Result<bool> CredentialStore::remove(std::string_view name) const {
    return changeAll(place_, false,
                     [name](std::vector<Credential>& all) { return std::erase_if(all, named(name)) > 0; });
}

}  // namespace util
