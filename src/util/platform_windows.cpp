// Windows side of the platform layer (x86-64). Paths and arguments are UTF-8 inside the
// program and UTF-16 at the Windows API; the console is switched to UTF-8 output.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <wchar.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/platform_windows_text.hpp"

namespace util::platform {

namespace {

// The errno value closest to a Windows error code, so that messages read as on POSIX systems.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}

// A path as the wide API takes it: made absolute against the working directory and read as
// Windows reads it everywhere else (".." resolved, trailing dots and blanks of each part
// dropped: "C:\Faktury \a.xml" is "C:\Faktury\a.xml"; a last part that is a device name,
// "NUL" or "con.xml", is that device), then in the "\\?\" form that lifts the 260-character
// limit. That form makes the system take every name literally, so the reading is done here;
// a path given in that form already is taken as written.
std::wstring widePath(const std::string& path) {
    const auto absolute = absolutePath(path);
    if (!absolute) return widen(path);
    if (absolute->starts_with("\\\\?\\") || absolute->starts_with("\\\\.\\")) return widen(*absolute);
    const std::string p = trimWindowsParts(*absolute);
    const std::string last = baseName(p, PathRules::windows);
    if (const auto device = windowsDeviceName(last)) return L"\\\\.\\" + widen(std::string(*device));
    if (volumeOf(p, PathRules::windows).size() == 2) return L"\\\\?\\" + widen(p);
    if (p.starts_with("\\\\")) return L"\\\\?\\UNC\\" + widen(p.substr(2));
    return widen(p);
}

// The local zone is read from Windows itself, not from the C runtime: the runtime's
// localtime reads a TZ variable in its own way (TZ=Europe/Warsaw reads as a zone at UTC).
// The zone does not change during one run.
// (A copy each time: some of the zone functions take it by non-const pointer.)
std::optional<DYNAMIC_TIME_ZONE_INFORMATION> localZone() {
    static const auto zone = [] {
        std::optional<DYNAMIC_TIME_ZONE_INFORMATION> info(std::in_place);
        if (::GetDynamicTimeZoneInformation(&*info) == TIME_ZONE_ID_INVALID) info.reset();
        return info;
    }();
    return zone;
}

// FILETIME counts 100 ns ticks since 1601-01-01 UTC.
constexpr std::int64_t kUnixEpochIn1601Seconds = 11'644'473'600;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::optional<SYSTEMTIME> systemTimeOf(std::int64_t unixSeconds) {
    if (unixSeconds < -kUnixEpochIn1601Seconds || unixSeconds > 900'000'000'000) return std::nullopt;
    const auto ticks = static_cast<std::uint64_t>((unixSeconds + kUnixEpochIn1601Seconds) * kTicksPerSecond);
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME st{};
    if (!::FileTimeToSystemTime(&ft, &st)) return std::nullopt;
    return st;
}

std::optional<std::int64_t> unixSecondsOf(const SYSTEMTIME& st) {
    FILETIME ft{};
    if (!::SystemTimeToFileTime(&st, &ft)) return std::nullopt;
    const std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kUnixEpochIn1601Seconds;
}

// The local zone's rules of one year (zones change their rules over the years).
std::optional<TIME_ZONE_INFORMATION> zoneRulesOf(int year) {
    auto zone = localZone();
    TIME_ZONE_INFORMATION rules{};
    if (!zone || !::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &*zone, &rules)) return std::nullopt;
    return rules;
}

// The local clock at an instant: the year's rules that apply and the offset east of UTC
// (the wall clock read as if it were UTC, minus the instant); nothing where Windows cannot
// convert the instant.
struct LocalClock {
    TIME_ZONE_INFORMATION rules;
    std::int32_t offsetSeconds;
};

std::optional<LocalClock> localClock(std::int64_t unixSeconds) {
    const auto utc = systemTimeOf(unixSeconds);
    const auto rules = utc ? zoneRulesOf(utc->wYear) : std::nullopt;
    SYSTEMTIME local{};
    if (!rules || !::SystemTimeToTzSpecificLocalTime(&*rules, &*utc, &local)) return std::nullopt;
    const auto asUtc = unixSecondsOf(local);
    if (!asUtc) return std::nullopt;
    return LocalClock{*rules, static_cast<std::int32_t>(*asUtc - unixSeconds)};
}

}  // namespace

std::string_view osName() { return "windows"; }
std::string_view archName() { return "amd64"; }
char pathSeparator() { return '\\'; }

PathRules pathRules() { return PathRules::windows; }

Result<std::string> workingDirectory(std::string_view drive) {
    // Read wide: the ANSI code page would lose the letters it lacks.
    const std::wstring wideDrive = widen(std::string(drive));
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = drive.empty() ? ::GetCurrentDirectoryW(size, buffer.data())
                                      : ::GetFullPathNameW(wideDrive.c_str(), size, buffer.data(), nullptr);
        if (n == 0) return failure(std::string("getwd: ") + std::strerror(errnoOf(::GetLastError())));
        const bool fits = n < size;
        buffer.resize(n);
        if (fits) break;
    }
    std::string out = narrow(buffer.c_str());
    // A long working directory may come in its "\\?\" form; the path rules read the plain one.
    if (out.starts_with("\\\\?\\UNC\\")) out = "\\\\" + out.substr(8);
    else if (out.starts_with("\\\\?\\") && volumeOf(out.substr(4), PathRules::windows).size() == 2) out = out.substr(4);
    return out;
}

std::int32_t localOffsetAt(std::int64_t unixSeconds) {
    const auto clock = localClock(unixSeconds);
    return clock ? clock->offsetSeconds : 0;
}

std::string localZoneAbbreviationAt(std::int64_t unixSeconds) {
    const auto zone = localZone();
    const auto clock = localClock(unixSeconds);
    if (!zone || !clock) return {};
    // Daylight time is in force when the year has it and the offset is its offset.
    const TIME_ZONE_INFORMATION& year = clock->rules;
    const bool daylight = year.DaylightDate.wMonth != 0 && year.DaylightBias != year.StandardBias &&
                          clock->offsetSeconds / 60 == -(year.Bias + year.DaylightBias);
    // Windows names zones in words, and in the user's language; the registry key name is
    // English and stable. Known keys map to the usual abbreviations, others to their capitals
    // ("Russian Standard Time" gives "RST").
    const std::string key = narrow(zone->TimeZoneKeyName);
    struct Known {
        std::string_view key, standard, daylight;
    };
    static constexpr Known kKnown[] = {
        {"Central European Standard Time", "CET", "CEST"},
        {"Central Europe Standard Time", "CET", "CEST"},
        {"W. Europe Standard Time", "CET", "CEST"},
        {"Romance Standard Time", "CET", "CEST"},
        {"E. Europe Standard Time", "EET", "EEST"},
        {"FLE Standard Time", "EET", "EEST"},
        {"GTB Standard Time", "EET", "EEST"},
        {"GMT Standard Time", "GMT", "BST"},
        {"Greenwich Standard Time", "GMT", "GMT"},
        {"UTC", "UTC", "UTC"},
        {"Russian Standard Time", "MSK", "MSK"},
        {"Eastern Standard Time", "EST", "EDT"},
        {"Central Standard Time", "CST", "CDT"},
        {"Mountain Standard Time", "MST", "MDT"},
        {"Pacific Standard Time", "PST", "PDT"},
    };
    for (const auto& k : kKnown) {
        if (k.key == key) return std::string(daylight ? k.daylight : k.standard);
    }
    std::string capitals;
    for (const char c : narrow(daylight ? zone->DaylightName : zone->StandardName)) {
        if (c >= 'A' && c <= 'Z') capitals.push_back(c);
    }
    return capitals;
}

Timestamp fromLocalCivil(const CivilTime& c) {
    // Windows places civil times from 1601 on; the calendar repeats every 400 years, so an
    // earlier one is placed that many cycles later and moved back.
    constexpr std::int64_t kSecondsPer400Years = 146'097LL * 86'400;
    const int cycles = c.year < 1601 ? (1601 - c.year + 399) / 400 : 0;
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(c.year + 400 * cycles);
    local.wMonth = static_cast<WORD>(c.month);
    local.wDay = static_cast<WORD>(c.day);
    local.wHour = static_cast<WORD>(c.hour);
    local.wMinute = static_cast<WORD>(c.minute);
    local.wSecond = static_cast<WORD>(c.second);
    SYSTEMTIME utc{};
    const auto rules = zoneRulesOf(local.wYear);
    // Without a zone the civil time is read as UTC.
    if (!rules || !::TzSpecificLocalTimeToSystemTime(&*rules, &local, &utc)) utc = local;
    Timestamp ts;
    ts.unixSeconds = unixSecondsOf(utc).value_or(0) - cycles * kSecondsPer400Years;
    ts.nanos = c.nanos;
    ts.offsetSeconds = localOffsetAt(ts.unixSeconds);
    return ts;
}

namespace {

// Windows calls a directory opened as a file "access denied" and a path through a file "not
// found"; POSIX systems say "is a directory" and "not a directory", and so does the program
// on every platform.
int posixOpenError(const std::string& path, int err) {
    if (err == EACCES && isDirectory(path)) return EISDIR;
    if (err != ENOENT) return err;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/' && path[i] != '\\') continue;
        const DWORD attributes = ::GetFileAttributesW(widePath(path.substr(0, i)).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    }
    return err;
}

}  // namespace

Result<FilePtr> openForRead(const std::string& path) {
    std::FILE* f = ::_wfopen(widePath(path).c_str(), L"rb");
    if (f) return FilePtr(f);
    const int err = errno;
    // A POSIX system opens a directory for reading and fails at the first read.
    if (isDirectory(path)) return std::unexpected(systemError("read", path, EISDIR));
    return std::unexpected(systemError("open", path, posixOpenError(path, err)));
}

Result<FilePtr> openForWrite(const std::string& path, unsigned, bool alsoForReading) {
    // Windows knows only the read-only attribute, and it is never set: unlike a POSIX mode it
    // also forbids deleting the file and replacing it by a rename, so a later run could not
    // replace the files an earlier one wrote. Every file is created writable.
    const int pmode = _S_IREAD | _S_IWRITE;
    int fd = -1;
    const errno_t err = ::_wsopen_s(
        &fd, widePath(path).c_str(),
        (alsoForReading ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, pmode);
    if (err != 0 || fd < 0)
        return std::unexpected(systemError("open", path, posixOpenError(path, err != 0 ? err : errno)));
    std::FILE* f = ::_wfdopen(fd, alsoForReading ? L"w+b" : L"wb");
    if (!f) {
        const int e = errno;
        ::_close(fd);
        return std::unexpected(systemError("open", path, e));
    }
    return FilePtr(f);
}

Result<std::uint64_t> filePosition(std::FILE* f) {
    const __int64 at = ::_ftelli64(f);
    if (at < 0) return failure(std::string("tell: ") + std::strerror(errno));
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> regularFileSize(std::FILE* f) {
    struct _stat64 st {};
    if (::_fstat64(::_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

Status seekFile(std::FILE* f, std::uint64_t offset) {
    if (::_fseeki64(f, static_cast<__int64>(offset), SEEK_SET) != 0)
        return failure(std::string("seek: ") + std::strerror(errno));
    return {};
}

Result<std::string> temporaryDirectory() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (n == 0 || n > MAX_PATH + 1) return failure("temporary directory: cannot be found");
    return narrow(buffer);
}

namespace {

// Creates path as a new file, open for reading and writing; errno on failure.
std::expected<FilePtr, int> createNew(const std::string& path) {
    int fd = -1;
    const errno_t err =
        ::_wsopen_s(&fd, widePath(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                    _S_IREAD | _S_IWRITE);
    if (err != 0 || fd < 0) return std::unexpected(err != 0 ? err : errno);
    std::FILE* f = ::_wfdopen(fd, L"w+b");
    if (!f) {
        const int e = errno;
        ::_close(fd);
        ::_wremove(widePath(path).c_str());
        return std::unexpected(e);
    }
    return FilePtr(f);
}

}  // namespace

Result<std::optional<FilePtr>> createPrivateFile(const std::string& path) {
    auto created = createNew(path);
    if (created) return std::optional<FilePtr>(std::move(*created));
    if (created.error() == EEXIST) return std::nullopt;
    return std::unexpected(systemError("open", path, created.error()));
}

std::array<unsigned char, 16> newRandomUuid() {
    std::array<unsigned char, 16> out{};
    // The system's preferred generator never fails for a buffer of this size.
    ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    out[6] = static_cast<unsigned char>((out[6] & 0x0F) | 0x40);  // version 4
    out[8] = static_cast<unsigned char>((out[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return out;
}

Status makeDirectories(const std::string& path, unsigned) {
    const auto absolute = absolutePath(path);
    if (!absolute) return std::unexpected(absolute.error());
    const std::string& p = *absolute;
    // Each folder below the volume's root in turn, the last one being path itself.
    const std::size_t root = volumeOf(p, PathRules::windows).size() + 1;
    for (std::size_t i = root; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '\\') continue;
        const std::string partial = p.substr(0, i);
        // A device ("NUL") is never a folder, and Windows would open the device, not create one.
        if (windowsDeviceName(baseName(partial, PathRules::windows)))
            return std::unexpected(systemError("mkdir", partial, ENOTDIR));
        if (isDirectory(partial)) continue;
        if (!::CreateDirectoryW(widePath(partial).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return std::unexpected(systemError("mkdir", partial, errnoOf(::GetLastError())));
        if (!isDirectory(partial)) return std::unexpected(systemError("mkdir", partial, ENOTDIR));
    }
    return {};
}

Status makeFolderPrivate(const std::string&) { return {}; }

std::optional<std::string> networkFileSystemOf(const std::string& path) {
    // widePath gives "\\?\UNC\server\share\..." for a UNC path and "\\?\C:\..." for a drive.
    const std::wstring wide = widePath(path);
    const bool verbatim = wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\");
    if (wide.starts_with(L"\\\\?\\UNC\\") || (wide.starts_with(L"\\\\") && !verbatim)) return "a UNC path";
    const std::size_t drive = wide.starts_with(L"\\\\?\\") ? 4 : 0;
    if (wide.size() < drive + 2 || wide[drive + 1] != L':') return std::nullopt;
    const std::wstring root = wide.substr(drive, 2) + L"\\";
    if (::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) return "a network drive";
    return std::nullopt;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool pathExists(const std::string& path) {
    return ::GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRegularFile(const std::string& path) {
    // Opened for no access at all, a device or a pipe is told by its type without being read.
    const HANDLE h = ::CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(h);
    return regular;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

std::string samePathKey(const std::string& path) {
    // The invariant upper case maps letter for letter, as the file system's own table does.
    std::wstring text = widen(path);
    if (text.empty()) return {};
    const int n = static_cast<int>(text.size());
    std::wstring upper(text.size(), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), n, upper.data(), n, nullptr, nullptr,
                        0) != n)
        return path;
    return narrow(upper.c_str());
}

namespace {

// The path of the file or folder at wide as the system resolves it on opening (links, and any
// before them, followed), in its "\\?\" form; none when it cannot be opened.
std::optional<std::string> finalPathOf(const std::wstring& wide) {
    const HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring buffer(32768, L'\0');
    const DWORD n =
        ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    ::CloseHandle(h);
    if (n == 0 || n >= buffer.size()) return std::nullopt;
    buffer.resize(n);
    return narrow(buffer.c_str());
}

}  // namespace

std::string writeTarget(const std::string& path) {
    const std::wstring wide = widePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    return finalPathOf(wide).value_or(path);
}

Result<std::optional<BesideFile>> createBeside(const std::string& path, unsigned) {
    if (windowsDeviceName(baseName(path, PathRules::windows))) return std::nullopt;
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return std::unexpected(systemError("open", path, EACCES));
    BesideFile beside{nullptr, besideName(path)};
    auto created = createNew(beside.path);
    if (!created) return std::unexpected(systemError("open", path, posixOpenError(path, created.error())));
    beside.file = std::move(*created);
    return beside;
}

Status syncFile(std::FILE* f, const std::string& path) {
    if (::_commit(::_fileno(f)) != 0) return std::unexpected(systemError("write", path, errno));
    return {};
}

namespace {

// Windows refuses to replace a file that another process has open, or is replacing at that
// moment (a sharing violation, or "access denied" while the other's replace is under way):
// for the other run of this program that lasts a moment, so the replace is tried again for
// up to about two seconds before it fails.
constexpr DWORD kReplacePauses[] = {5, 10, 20, 40, 80, 100, 150, 200, 250, 250, 300, 300, 300};

bool mayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Whether another process has path open: an open that shares nothing is then refused.
bool heldOpenElsewhere(const std::wstring& path) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

Status replaceFile(const std::string& from, const std::string& to) {
    const std::wstring source = widePath(from), target = widePath(to);
    DWORD error = ERROR_SUCCESS;
    for (std::size_t attempt = 0;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
        error = ::GetLastError();
        if (!mayPass(error) || attempt == std::size(kReplacePauses)) break;
        ::Sleep(kReplacePauses[attempt]);
    }
    const Error failed = systemError("rename", from + " " + to, errnoOf(error));
    if (mayPass(error) && heldOpenElsewhere(target))
        return failure(failed.message() + ": another program holds " + to + " open; close it there and run again");
    return std::unexpected(failed);
}

Status removeFile(const std::string& path) {
    if (!::DeleteFileW(widePath(path).c_str()))
        return std::unexpected(systemError("remove", path, errnoOf(::GetLastError())));
    return {};
}

std::optional<std::array<char32_t, 256>> singleByteCodePage(unsigned codePage) {
    CPINFO info{};
    if (!::GetCPInfo(codePage, &info) || info.MaxCharSize != 1) return std::nullopt;
    std::array<char32_t, 256> table{};
    for (unsigned b = 0; b < table.size(); ++b) {
        const char byte = static_cast<char>(b);
        wchar_t wide = 0;
        const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1);
        // The system fills a code page's holes (0x81 in windows-1250 ...) with the C1 control of
        // the same number; iconv refuses those bytes, and so does the program everywhere.
        const bool hole = b >= 0x80 && b < 0xA0 && wide == static_cast<wchar_t>(b);
        table[b] = n == 1 && !hole ? static_cast<char32_t>(wide) : char32_t{0xFFFF};
    }
    return table;
}

std::optional<std::string> environmentVariable(const std::string& name) {
    // The wide environment holds every character; the narrow one only the ANSI code page's.
    const wchar_t* value = ::_wgetenv(widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return narrow(value);
}

// Schannel checks certificates against Windows' own store.
CaCertificateLayout caCertificateLayout() { return {}; }

Result<std::string> userStateDirectory() {
    const auto local = environmentVariable("LOCALAPPDATA");
    if (!local || local->empty()) return failure("state directory: LOCALAPPDATA is not set");
    return *local;
}

Result<std::string> userConfigDirectory() {
    const auto roaming = environmentVariable("APPDATA");
    if (!roaming || roaming->empty()) return failure("configuration directory: APPDATA is not set");
    return *roaming;
}

namespace {

// The console's output code page before the program switched it; 0 while nothing is to be
// put back. The console outlives the program: the programs that run in it after this one
// expect the code page that the user had.
UINT savedOutputCodePage = 0;

void restoreConsoleCodePage() {
    if (savedOutputCodePage != 0) ::SetConsoleOutputCP(savedOutputCodePage);
}

// Ctrl+C, Ctrl+Break, a closed window, logoff and shutdown end the process without its exit
// handlers; the code page goes back first, then the next handler (the system's) ends it.
BOOL WINAPI onConsoleEvent(DWORD) {
    restoreConsoleCodePage();
    return FALSE;
}

}  // namespace

void initConsole() {
    // The program writes UTF-8 bytes; the console shows them as such only with this code page.
    // Without a console (output to a file or a pipe) there is nothing to switch.
    const UINT previous = ::GetConsoleOutputCP();
    if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        savedOutputCodePage = previous;
        std::atexit(restoreConsoleCodePage);  // a return from main and every exit()
        ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    // Bytes go out as written: no CR before each LF, so that captured output is the same on
    // every platform (and the CSV's own CR LF stays CR LF).
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    // argv holds the arguments in the ANSI code page, which loses characters; the wide command
    // line has them all.
    int count = 0;
    struct LocalFreer {
        void operator()(LPWSTR* p) const noexcept { ::LocalFree(p); }
    };
    const std::unique_ptr<LPWSTR, LocalFreer> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(narrow(wide.get()[i]));
    return out;
}

// ---- files that are never replaced, and locks that end with their process ----

Result<bool> moveIfFree(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any taken name.
    if (::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), 0)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(systemError("rename", from + " " + to, errnoOf(error)));
}

void HeldLock::release() {
    if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

namespace {

// The lock is the open itself: a handle that shares nothing keeps every other open (and so
// every delete) of the file out until it is closed, which the system does for a killed process.
HANDLE openUnshared(const std::string& path, DWORD disposition) {
    return ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

HeldLock heldLockOf(HANDLE h) { return HeldLock(reinterpret_cast<std::intptr_t>(h)); }

}  // namespace

Result<std::optional<HeldLock>> createHeldLock(const std::string& path) {
    const HANDLE h = openUnshared(path, CREATE_NEW);
    if (h != INVALID_HANDLE_VALUE) return std::optional<HeldLock>(heldLockOf(h));
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    return std::unexpected(systemError("open", path, errnoOf(error)));
}

Result<std::optional<HeldLock>> takeLock(const std::string& path) {
    const HANDLE h = openUnshared(path, OPEN_EXISTING);
    if (h != INVALID_HANDLE_VALUE) return std::optional<HeldLock>(heldLockOf(h));
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return std::nullopt;
    return std::unexpected(systemError("open", path, errnoOf(error)));
}

Status removeHeldLock(HeldLock lock, const std::string& path) {
    // An open file cannot be deleted here. Nothing opens an existing lock file but a run that
    // removes abandoned ones, so one taking it between the close and the delete does no harm.
    lock = HeldLock();
    return removeFile(path);
}

Result<bool> makeNewDirectory(const std::string& path) {
    const std::wstring wide = widePath(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) {
        // Hidden as a dot hides it elsewhere; a folder that shows is no failure.
        if (baseName(path, PathRules::windows).starts_with('.'))
            ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN);
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(systemError("mkdir", path, errnoOf(error)));
}

namespace {

struct FindCloser {
    void operator()(HANDLE h) const noexcept { ::FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

}  // namespace

Result<std::vector<std::string>> directoryEntries(const std::string& path) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = widePath(path) + L"\\*";
    const HANDLE first = ::FindFirstFileW(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) return std::unexpected(systemError("list", path, errnoOf(::GetLastError())));
    const FindHandle find(first);
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(found.cFileName));
    } while (::FindNextFileW(find.get(), &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        return std::unexpected(systemError("list", path, errnoOf(::GetLastError())));
    return names;
}

Status removeTree(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(systemError("remove", path, errnoOf(::GetLastError())));
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link to a folder is removed as a link: what it points at is not ours.
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        auto names = directoryEntries(path);
        if (!names) return std::unexpected(names.error());
        for (const auto& name : *names)
            if (auto removed = removeTree(path + "\\" + name); !removed) return removed;
    }
    const bool done = folder ? ::RemoveDirectoryW(widePath(path).c_str()) : ::DeleteFileW(widePath(path).c_str());
    if (!done) return std::unexpected(systemError("remove", path, errnoOf(::GetLastError())));
    return {};
}

bool isPlainDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

Result<bool> removeEmptyDirectory(const std::string& path) {
    if (::RemoveDirectoryW(widePath(path).c_str())) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_DIR_NOT_EMPTY) return false;
    return std::unexpected(systemError("remove", path, errnoOf(error)));
}

std::string resolvedPath(const std::string& path) {
    const auto absolute = absolutePath(path);
    const std::string fallback = absolute ? trimWindowsParts(*absolute) : path;
    const auto resolved = finalPathOf(widePath(path));
    if (!resolved) return fallback;
    std::string out = *resolved;
    // The plain form of the "\\?\" path that the system hands back.
    if (out.starts_with("\\\\?\\UNC\\")) return "\\\\" + out.substr(8);
    if (out.starts_with("\\\\?\\")) return out.substr(4);
    return out;
}

}  // namespace util::platform
