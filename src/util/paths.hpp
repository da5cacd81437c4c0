#pragma once
// Lexical path handling under the rules of either platform, so that both rule sets can be
// checked anywhere; util::platform::pathRules() names the running platform's.
//
// POSIX: '/' separates parts and a leading '/' makes a path absolute.
// Windows: '\\' and '/' both separate parts (results use '\\'); a path may start with a
// volume, either a drive ("C:") or a share ("\\server\share"), and ".." never climbs above
// a volume's root. "C:\x" and "\\server\share\x" are absolute; "\x" (the current drive's
// root) and "C:x" (relative to drive C's working directory) are not.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

enum class PathRules { posix, windows };

// The separator that results use.
char separatorOf(PathRules rules);
bool isPathSeparator(char c, PathRules rules);
// The volume a path starts with ("C:", "\\server\share" as written, "" for none).
std::string_view volumeOf(std::string_view path, PathRules rules);
bool isAbsolutePath(std::string_view path, PathRules rules);

// The shortest equivalent path by lexical processing: no "." parts, ".." resolved against
// the part before it (and dropped at the root), no doubled or trailing separator; "" -> ".".
// Windows: the volume is kept (a share's separators become '\\', and a share always has its
// root: "\\s\h" -> "\\s\h\"), and a bare drive is "C:.".
std::string cleanPath(std::string_view path, PathRules rules);
// a and b joined with the separator and cleaned; an empty part is skipped.
std::string joinPath(std::string_view a, std::string_view b, PathRules rules);
// Everything but the last part, cleaned ("." for a bare name); the volume stays.
std::string dirName(std::string_view path, PathRules rules);
// The last part after any trailing separators are removed (the separator for a root).
std::string baseName(std::string_view path, PathRules rules);
// The text after the last separator once trailing separators are removed, with no regard
// for volumes ("C:x" stays whole): the name under which a file is sent elsewhere. A root
// alone gives "".
std::string lastPathElement(std::string_view path, PathRules rules);
// The extension of the last part: from its final "." on, or "" when it has none.
std::string_view extension(std::string_view path, PathRules rules);

// The same five under the running platform's rules.
std::string cleanPath(std::string_view path);
std::string joinPath(std::string_view a, std::string_view b);
std::string dirName(std::string_view path);
std::string baseName(std::string_view path);
std::string_view extension(std::string_view path);

// path made absolute against base and cleaned. base is an absolute working directory; for a
// Windows path rooted without a drive ("\x") its volume is taken, and for a drive-relative
// one ("C:x") base must be that drive's working directory.
std::string resolvePath(std::string_view base, std::string_view path, PathRules rules);
// path made absolute against the process's working directory (on Windows, against the
// working directory of the drive it names), then cleaned, under the running platform's rules.
Result<std::string> absolutePath(std::string_view path);

// The most that one name (one part of a path) may hold on the file systems of either
// platform: 255 bytes on POSIX systems, 255 UTF-16 units on Windows.
inline constexpr std::size_t kMaxFileNameLength = 255;
// The length of a name (UTF-8 text) as the rules' file systems count it: bytes, or UTF-16
// units (an invalid byte becomes one U+FFFD).
std::size_t fileNameLength(std::string_view name, PathRules rules);
// stem followed by suffix, the stem cut at a character boundary so that the whole fits
// kMaxFileNameLength; the suffix (an extension, say) is kept whole.
std::string fitFileName(std::string_view stem, std::string_view suffix, PathRules rules);
std::string fitFileName(std::string_view stem, std::string_view suffix);
// The device that Windows takes a part of a path for, rather than a file ("nul" for
// "nul .xml"), or nullopt: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (also with the digits
// ¹ ² ³), CONIN$ and CONOUT$, in any letter case, alone or with any extension, blanks before
// the dot allowed.
std::optional<std::string_view> windowsDeviceName(std::string_view part);
// path (absolute and clean, Windows rules) as Windows reads it everywhere but in the "\\?\"
// form: each part after the volume without its trailing dots and blanks, then cleaned again
// ("C:\Faktury \a.xml." -> "C:\Faktury\a.xml").
std::string trimWindowsParts(std::string_view path);

// Where an archive entry named name lands below dir (absolute and clean), or nullopt when it
// would land outside dir or under a name the platform does not keep as written. POSIX: a
// leading '/' is only a separator, and '\\' an ordinary character. Windows: '\\' separates
// parts too, and a name that is rooted ("/x", "\x"), names a volume, or holds a colon anywhere
// (a drive, or a stream of a file: "a.xml:s") is outside; so is a name with a part that is a
// device name or ends in a dot or a blank ("x.xml.", "d /x.xml"), which Windows would trim or
// take for a device everywhere else, so that no other program could open or delete the file.
std::optional<std::string> entryTarget(std::string_view dir, std::string_view name, PathRules rules);
// The way from folder dir to target (both absolute and clean): ".." for each part of dir beyond
// the parts they share, then the rest of target, with the rules' separator; "." when they are
// one. nullopt when they lie on different volumes. Windows compares without regard to case.
std::optional<std::string> relativePath(std::string_view dir, std::string_view target, PathRules rules);
// Whether target (absolute and clean) is dir (absolute and clean) or lies below it.
bool isWithin(std::string_view target, std::string_view dir, PathRules rules);

}  // namespace util
