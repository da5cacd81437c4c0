#pragma once
// Everything that differs between the target platform (Windows on x86-64) and the
// POSIX systems we build and test on. The rest of the code stays portable C++.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/timestamp.hpp"

namespace util::platform {

// Operating system and architecture as the User-Agent names them ("windows", "amd64").
std::string_view osName();
std::string_view archName();
// The separator that joined paths use ('\\' on Windows, '/' elsewhere).
char pathSeparator();
// The rules of this platform's paths (util/paths.hpp).
PathRules pathRules();
// The working directory as UTF-8 text; on Windows, given a drive ("D:"), that drive's.
// Error: "getwd: <reason>".
Result<std::string> workingDirectory(std::string_view drive = {});

// Local time zone.
std::int32_t localOffsetAt(std::int64_t unixSeconds);
std::string localZoneAbbreviationAt(std::int64_t unixSeconds);
// The current instant, carrying the local offset.
Timestamp now();
// The instant of a local civil time (the zone's rules decide a time in a DST gap).
Timestamp fromLocalCivil(const CivilTime& c);

// Opens a file for reading bytes; the path is UTF-8 text on every platform.
Result<FilePtr> openForRead(const std::string& path);
// Opens (creating or truncating) a file for writing, and for reading too when asked, with the
// given permission bits for a new file; bits mean nothing where the platform has no POSIX
// permissions.
Result<FilePtr> openForWrite(const std::string& path, unsigned mode, bool alsoForReading = false);
// Where an open file stands, and the size of an open regular file (none for pipes and
// devices, whose length is unknown). Offsets are 64-bit on every platform.
Result<std::uint64_t> filePosition(std::FILE* f);
std::optional<std::uint64_t> regularFileSize(std::FILE* f);
Status seekFile(std::FILE* f, std::uint64_t offset);
// The system's directory for temporary files, as UTF-8 text.
Result<std::string> temporaryDirectory();
// Creates path as a new file, open for reading and writing, that only its owner may open
// (on Windows the per-user temporary directory's access rules keep it private). nullopt
// when a file of that name exists already.
Result<std::optional<FilePtr>> createPrivateFile(const std::string& path);
// A random (version 4) UUID: sixteen bytes in network order, from the system's secure source.
std::array<unsigned char, 16> newRandomUuid();
// Creates a directory and its missing parents with the given permission bits.
Status makeDirectories(const std::string& path, unsigned mode);
// Makes a folder of this program private to its user (bits 0700), one made before with wider
// bits too; nothing on Windows, whose per-user folders are private by their place.
Status makeFolderPrivate(const std::string& path);
// Where the file at path (or, while it is not there, its nearest folder that is) may be shared
// with other machines: the name of its network file system ("nfs", "cifs", "a network drive",
// "a UNC path"); none for a local one.
std::optional<std::string> networkFileSystemOf(const std::string& path);
// A text that two paths (absolute and clean) share exactly when this platform takes them for
// one file: the path itself on POSIX systems; on Windows, which compares names without regard
// to letter case, the path in upper case ("C:\out\FA.xml" and "C:\out\fa.xml" are one file).
std::string samePathKey(const std::string& path);
// Whether path names a directory (following links).
bool isDirectory(const std::string& path);
// Whether anything has the name path (a dangling symbolic link too).
bool pathExists(const std::string& path);
// Whether path names a regular file (following links), which can be read back without waiting:
// not a folder, a device or a pipe (/dev/stdout, NUL, CON).
bool isRegularFile(const std::string& path);
// Whole-file writes go through a file beside their target, moved into place once complete.
// The file a write to path lands in: path itself, or what a symbolic link at path points at
// (followed to its end), so that the link stays a link.
std::string writeTarget(const std::string& path);
// A new file beside a write's target, open for writing, and its name.
struct BesideFile {
    FilePtr file;
    std::string path;
};
// Creates a new file beside path (same folder, an unfinished-looking name from besideName)
// for a write that replaces path whole. It gets the permission bits of the file at path, or
// mode for a new one. nullopt when path is there but is no regular file (a device or a pipe:
// /dev/stdout, NUL; a folder), or cannot be looked at: such a path is written in place.
// Errors name path, as opening path itself would ("open <path>: <reason>"), a file at path
// that may not be written among them.
Result<std::optional<BesideFile>> createBeside(const std::string& path, unsigned mode);
// A fresh name beside path: ".<name>.<8 random hex digits>.tmp", the name shortened where
// needed to fit one file name.
std::string besideName(const std::string& path);
// Whether name (a file name in path's folder) is one that besideName gives for path; on Windows
// without regard to letter case.
bool isBesideName(const std::string& name, const std::string& path);
// This process's id, as the system shows it.
long processId();
// Sends an open file's data on to the storage device. Error: "write <path>: <reason>".
Status syncFile(std::FILE* f, const std::string& path);
// Moves from to to, replacing a file at to. Error: "rename <from> <to>: <reason>".
Status replaceFile(const std::string& from, const std::string& to);
// Deletes a file. Error: "remove <path>: <reason>".
Status removeFile(const std::string& path);

// The characters of a single-byte code page (1250, 1252, 852, ...) by byte value, U+FFFF
// for a byte the code page leaves undefined; nullopt where the system converts no code pages
// of its own (POSIX systems: their libxml2 reads such encodings through iconv).
std::optional<std::array<char32_t, 256>> singleByteCodePage(unsigned codePage);

// The value of an environment variable as UTF-8 text; none when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);
// The folder for this user's lasting program state: $XDG_STATE_HOME when it is an absolute
// path, else ~/.local/state; %LOCALAPPDATA% on Windows. Error when the environment names none.
Result<std::string> userStateDirectory();
// The folder for this user's configuration: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config; %APPDATA% on Windows. Error when the environment names none.
Result<std::string> userConfigDirectory();

// Whether standard input is a console (a terminal) rather than a file or a pipe.
bool inputIsConsole();
// One line typed at the console without showing it, after prompt on standard error; the line
// without its end. The console's echo comes back however the reading ends (Ctrl+C too).
// Error when nothing could be read ("read the console: <reason>").
Result<std::string> readHiddenLine(std::string_view prompt);

// Where this system keeps the CA certificates that TLS trusts: bundle files and folders of
// hashed certificates, the most common first. None where the TLS library reads the system's
// own certificate store (Windows).
struct CaCertificateLayout {
    std::span<const std::string_view> files;
    std::span<const std::string_view> folders;
};
CaCertificateLayout caCertificateLayout();

// Whether a connected socket (a descriptor, or a Windows SOCKET) has input waiting or was
// closed by its peer: on a connection kept idle between requests, the sign that the server
// closed it (a TLS close notice, the end of the stream, a reset).
bool socketHasInput(std::uintptr_t socket);

// Console: UTF-8, unbuffered standard output and error.
void initConsole();
// The process arguments as UTF-8 texts, the invocation name first.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// ---- files that are never replaced, and locks that end with their process ----

// Moves the file from to the name to unless anything has that name (false then, and nothing
// moved). The test and the move are one step of the file system: a file that another program
// makes at to in the meantime is never replaced. Both names lie in one file system. Error:
// "rename <from> <to>: <reason>".
Result<bool> moveIfFree(const std::string& from, const std::string& to);
// An open file whose exclusive lock the system drops when the process ends, however it ends.
class HeldLock {
public:
    HeldLock() = default;
    explicit HeldLock(std::intptr_t handle) : handle_(handle) {}
    HeldLock(HeldLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();
    bool held() const { return handle_ != kNone; }

private:
    static constexpr std::intptr_t kNone = -1;
    void release();
    std::intptr_t handle_ = kNone;
};
// Creates path as a new file and holds its lock. nullopt when a file of that name exists, or
// when the file was removed before its lock was taken (another run took it for abandoned).
Result<std::optional<HeldLock>> createHeldLock(const std::string& path);
// Takes the lock of the file at path; nullopt when another process holds it, or when no file
// has that name.
Result<std::optional<HeldLock>> takeLock(const std::string& path);
// Removes the file at path whose lock is held, and drops the lock, in the order that keeps
// any other process from taking the lock of that file before it is gone.
Status removeHeldLock(HeldLock lock, const std::string& path);
// Creates a new folder that only its owner may enter; false when anything has that name
// already. A name that starts with a dot is hidden on Windows too.
Result<bool> makeNewDirectory(const std::string& path);
// The names in a folder, without "." and "..". Error: "list <path>: <reason>".
Result<std::vector<std::string>> directoryEntries(const std::string& path);
// Removes a file, or a folder with everything in it; a link inside is removed, never
// followed. Error: "remove <path>: <reason>".
Status removeTree(const std::string& path);
// Whether path names a folder itself, not a link to one.
bool isPlainDirectory(const std::string& path);
// Removes an empty folder; false when it is not empty. Error: "remove <path>: <reason>".
Result<bool> removeEmptyDirectory(const std::string& path);
// A folder's path as the system resolves it: absolute, its links followed (on Windows also its
// names trimmed and in their case on disk); path made absolute when it cannot be resolved.
std::string resolvedPath(const std::string& path);

}  // namespace util::platform
