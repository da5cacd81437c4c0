/*
 * Takes paths apart and rebuilds them as text, without asking the file system whether anything
 * exists. Functions that care about Windows volumes first measure the volume ("C:", a share or a
 * device prefix) and then work on the rest, which under POSIX rules is the whole path. cleanPath
 * produces the normal form, and joining, taking the folder, resolving and placing archive entries
 * end in it. isWithin relies on that form, because it compares plain text prefixes. The overloads
 * without a rules argument and absolutePath take the running platform's rules, and absolutePath
 * alone also asks for the working directory, which can fail.
 */
#include "util/paths.hpp"

#include <vector>

#include "util/platform.hpp"
#include "util/utf8.hpp"

namespace util {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Folds only A to Z; bytes of other letters must match exactly, so names that differ in the case
// of an accented letter count as different.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The end of the part that starts at from.
std::size_t partEnd(std::string_view path, std::size_t from) {
    while (from < path.size() && !isPathSeparator(path[from], PathRules::windows)) ++from;
    return from;
}

// The length of a Windows volume: "C:", "\\server\share", or a device path's prefix
// ("\\?\C:", "\\.\pipe", "\\?\UNC\server\share"). Two separators without a server and a
// share are no volume, only a root.
std::size_t windowsVolumeLength(std::string_view path) {
    // The bounds check lets the tests below probe any index, even one past the end of a short
    // path.
    const auto sep = [&](std::size_t i) { return i < path.size() && isPathSeparator(path[i], PathRules::windows); };
    if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
    if (!sep(0) || !sep(1)) return 0;
    if (path.size() >= 3 && (path[2] == '?' || path[2] == '.') && (path.size() == 3 || sep(3))) {
        // Nothing follows the prefix ("\\?" or "\\?\"), so the whole path is the volume.
        if (path.size() <= 4) return path.size();
        // For "\\?\C:\x" the part from index 4 ends at 6, and "\\?\C:" is the volume. Only after
        // UNC do a server and a share belong to it as well.
        const std::size_t first = partEnd(path, 4);
        if (first == path.size() || !equalsIgnoringCase(path.substr(4, first - 4), "UNC")) return first;
        const std::size_t server = partEnd(path, first + 1);
        return server < path.size() ? partEnd(path, server + 1) : server;
    }
    const std::size_t server = partEnd(path, 2);
    // An empty server ("\\\x") or one with no separator after it ("\\server") makes no volume. For
    // "\\server\share\x" server is 8 and share is 14, so the first 14 characters are the volume.
    if (server == 2 || !sep(server)) return 0;
    const std::size_t share = partEnd(path, server + 1);
    return share == server + 1 ? 0 : share;
}

std::size_t volumeLength(std::string_view path, PathRules rules) {
    return rules == PathRules::windows ? windowsVolumeLength(path) : 0;
}

// Among the volumes measured above only a drive has two characters: the shortest device prefix,
// "\\?", already has three.
bool isDriveVolume(std::string_view volume) { return volume.size() == 2 && volume[1] == ':'; }

}  // namespace

char separatorOf(PathRules rules) { return rules == PathRules::windows ? '\\' : '/'; }

bool isPathSeparator(char c, PathRules rules) { return c == '/' || (rules == PathRules::windows && c == '\\'); }

std::string_view volumeOf(std::string_view path, PathRules rules) { return path.substr(0, volumeLength(path, rules)); }

bool isAbsolutePath(std::string_view path, PathRules rules) {
    const std::size_t v = volumeLength(path, rules);
    if (rules == PathRules::posix) return !path.empty() && path.front() == '/';
    // A share or device is always absolute; a drive only with its root.
    if (v > 0 && !isDriveVolume(path.substr(0, v))) return true;
    // The drive needs a separator right after it: "C:\x" is absolute, "C:x" is not, and "\x" has
    // no volume at all.
    return v > 0 && v < path.size() && isPathSeparator(path[v], rules);
}

std::string cleanPath(std::string_view path, PathRules rules) {
    const char sep = separatorOf(rules);
    const std::size_t v = volumeLength(path, rules);
    std::string out(path.substr(0, v));
    for (char& c : out)
        if (isPathSeparator(c, rules)) c = sep;
    // Decides what happens to leading ".." parts and whether a separator follows the volume. A
    // share or device counts as rooted even when nothing follows it; a drive or a path without a
    // volume only when a separator comes next.
    const bool rooted = (v > 0 && !isDriveVolume(out)) || (v < path.size() && isPathSeparator(path[v], rules));
    std::vector<std::string_view> parts;
    std::size_t i = v;
    while (i < path.size()) {
        while (i < path.size() && isPathSeparator(path[i], rules)) ++i;
        std::size_t j = i;
        while (j < path.size() && !isPathSeparator(path[j], rules)) ++j;
        const std::string_view part = path.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." removes the part before it unless that is itself an unresolved "..". With
            // nothing to remove it is kept in a relative path and dropped at a root: "a/../../b"
            // becomes "../b", but "/../b" becomes "/b".
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    if (rooted) out.push_back(sep);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out.push_back(sep);
        out.append(parts[k]);
    }
    if (out.size() == v) out.push_back('.');  // nothing but a drive, or nothing at all
    return out;
}

std::string joinPath(std::string_view a, std::string_view b, PathRules rules) {
    // An empty a must not reach the code below, where the added separator would turn "x" into the
    // rooted "/x". Two empty parts give "", not the "." that cleanPath would return.
    if (a.empty()) return b.empty() ? std::string() : cleanPath(b, rules);
    if (b.empty()) return cleanPath(a, rules);
    std::string joined;
    joined.reserve(a.size() + 1 + b.size());
    joined.append(a);
    // "C:" joined with "x" stays relative to the drive's working directory: "C:x".
    if (!(rules == PathRules::windows && isDriveVolume(a))) joined.push_back(separatorOf(rules));
    joined.append(b);
    return cleanPath(joined, rules);
}

std::string dirName(std::string_view path, PathRules rules) {
    const std::size_t v = volumeLength(path, rules);
    std::size_t end = path.size();
    while (end > v && !isPathSeparator(path[end - 1], rules)) --end;
    // The cut keeps the separator, so that "/a" yields "/" and not ".". A trailing separator means
    // that the last part is empty: "a/b/" gives "a/b", whereas baseName strips such separators
    // first.
    return cleanPath(path.substr(0, end), rules);
}

std::string baseName(std::string_view path, PathRules rules) {
    // Without its volume a bare "C:" is empty and gives ".", while "C:\" leaves one separator,
    // which the loop below keeps and the last line returns.
    path.remove_prefix(volumeLength(path, rules));
    while (path.size() > 1 && isPathSeparator(path.back(), rules)) path.remove_suffix(1);
    if (path.empty()) return ".";
    std::size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1], rules)) --start;
    const std::string_view last = path.substr(start);
    return last.empty() ? std::string(1, separatorOf(rules)) : std::string(last);
}

std::string lastPathElement(std::string_view path, PathRules rules) {
    while (path.size() > 1 && isPathSeparator(path.back(), rules)) path.remove_suffix(1);
    std::size_t start = path.size();
    while (start > 0 && !isPathSeparator(path[start - 1], rules)) --start;
    return std::string(path.substr(start));
}

std::string_view extension(std::string_view path, PathRules rules) {
    // Searches backwards and stops at a separator, so a dot in a folder's name does not count:
    // "a.b/c" has no extension. A name such as ".profile" is all extension. The result is a view
    // into path and must not outlive its text.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1], rules)) break;
        if (path[i - 1] == '.') return path.substr(i - 1);
    }
    return {};
}

std::string cleanPath(std::string_view path) { return cleanPath(path, platform::pathRules()); }

std::string joinPath(std::string_view a, std::string_view b) { return joinPath(a, b, platform::pathRules()); }

std::string dirName(std::string_view path) { return dirName(path, platform::pathRules()); }

std::string baseName(std::string_view path) { return baseName(path, platform::pathRules()); }

std::string_view extension(std::string_view path) { return extension(path, platform::pathRules()); }

std::string resolvePath(std::string_view base, std::string_view path, PathRules rules) {
    if (isAbsolutePath(path, rules)) return cleanPath(path, rules);
    const std::size_t v = volumeLength(path, rules);
    if (v > 0) return joinPath(base, path.substr(v), rules);  // "C:x" against drive C's directory
    // Only Windows paths get here, since a POSIX path with a leading '/' was absolute above. "\x"
    // against "D:\work" becomes "D:\x".
    if (!path.empty() && isPathSeparator(path.front(), rules))
        return cleanPath(std::string(volumeOf(base, rules)) + std::string(path), rules);  // the base's root
    return joinPath(base, path, rules);
}

Result<std::string> absolutePath(std::string_view path) {
    const PathRules rules = platform::pathRules();
    if (isAbsolutePath(path, rules)) return cleanPath(path, rules);
    // The volume is a drive or empty at this point, because shares and devices have already
    // returned as absolute. Passing the drive fetches the directory that resolvePath requires for
    // "C:x".
    auto cwd = platform::workingDirectory(volumeOf(path, rules));
    if (!cwd) return std::unexpected(cwd.error());
    return resolvePath(*cwd, path, rules);
}

namespace {

// What one character adds to a name's length: its bytes, or its UTF-16 units (two for a
// character beyond the basic plane, one for an invalid byte, which becomes U+FFFD).
std::size_t lengthOf(const DecodedRune& d, PathRules rules) {
    if (rules == PathRules::posix) return d.size;
    return d.rune >= 0x10000 ? 2 : 1;
}

bool isTrimmedByWindows(char c) { return c == '.' || c == ' '; }

// Windows' device names without their number: the ones that take a digit 1-9 (or ¹ ² ³) and
// the ones that stand alone.
bool isNumberedDevice(std::string_view stem) {
    if (stem.size() < 4 ||
        !(equalsIgnoringCase(stem.substr(0, 3), "COM") || equalsIgnoringCase(stem.substr(0, 3), "LPT")))
        return false;
    // What follows the three letters must be exactly one digit, so "COM10" and "COM0" are ordinary
    // names. The superscript digits take two bytes each in UTF-8 and are compared as text.
    const std::string_view number = stem.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";  // ¹ ² ³
}

// A part that Windows would not keep as written: a device, or trailing dots or blanks that
// it drops ("." and ".." are parts of their own).
bool isAlteredByWindows(std::string_view part) {
    // Empty parts come from doubled or trailing separators and are harmless; the test also guards
    // the back() below.
    if (part.empty() || part == "." || part == "..") return false;
    return isTrimmedByWindows(part.back()) || windowsDeviceName(part).has_value();
}

}  // namespace

std::size_t fileNameLength(std::string_view name, PathRules rules) {
    std::size_t length = 0;
    // An "é" adds 2 under POSIX rules and 1 under Windows rules. The loop relies on decodeRune
    // reporting a size of at least one byte, or it would not advance.
    for (std::size_t i = 0; i < name.size();) {
        const DecodedRune d = decodeRune(name, i);
        length += lengthOf(d, rules);
        i += d.size;
    }
    return length;
}

std::string fitFileName(std::string_view stem, std::string_view suffix, PathRules rules) {
    const std::size_t suffixLength = fileNameLength(suffix, rules);
    // The sizes are unsigned, so the comparison keeps the subtraction from wrapping. With ".xml"
    // the stem has 251 left; a suffix of 255 or more leaves none, and the result is the suffix
    // alone.
    const std::size_t room = suffixLength < kMaxFileNameLength ? kMaxFileNameLength - suffixLength : 0;
    // The longest run of whole characters from the stem's start that fits the room.
    std::size_t length = 0, end = 0;
    for (std::size_t i = 0; i < stem.size();) {
        const DecodedRune d = decodeRune(stem, i);
        length += lengthOf(d, rules);
        if (length > room) break;
        i += d.size;
        end = i;
    }
    return std::string(stem.substr(0, end)) + std::string(suffix);
}

std::string fitFileName(std::string_view stem, std::string_view suffix) {
    return fitFileName(stem, suffix, platform::pathRules());
}

std::optional<std::string_view> windowsDeviceName(std::string_view part) {
    // Cuts at the first dot, not the last: "nul.tar.gz" is still the device "nul". The view
    // returned points into part.
    std::string_view stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsIgnoringCase(stem, device)) return stem;
    if (isNumberedDevice(stem)) return stem;
    return std::nullopt;
}

std::string trimWindowsParts(std::string_view path) {
    const std::size_t v = windowsVolumeLength(path);
    std::string out(path.substr(0, v));
    std::size_t i = v;
    while (i < path.size()) {
        const std::size_t end = partEnd(path, i);
        std::string_view part = path.substr(i, end - i);
        // "." and ".." must survive for cleanPath to resolve. A part made only of dots and blanks,
        // such as "...", shrinks to nothing, and cleanPath then drops the doubled separator.
        if (part != "." && part != "..")
            while (!part.empty() && isTrimmedByWindows(part.back())) part.remove_suffix(1);
        out.append(part);
        if (end < path.size()) out.push_back(path[end]);
        i = end + 1;
    }
    return cleanPath(out, PathRules::windows);
}

std::optional<std::string> entryTarget(std::string_view dir, std::string_view name, PathRules rules) {
    if (rules == PathRules::windows) {
        // Tested on the name itself, because once it is appended to dir a leading separator would
        // merge with the one before it and no longer show.
        if (name.find(':') != std::string_view::npos || (!name.empty() && isPathSeparator(name.front(), rules)))
            return std::nullopt;
        for (std::size_t i = 0; i <= name.size();) {
            const std::size_t end = partEnd(name, i);
            if (isAlteredByWindows(name.substr(i, end - i))) return std::nullopt;
            i = end + 1;
        }
    }
    // Cleaning comes before the test, so that ".." parts are resolved first: below "/out",
    // "a/../b" lands at "/out/b", while "../x" becomes "/x" and is refused. An empty name gives
    // dir itself, which isWithin accepts.
    std::string target = cleanPath(std::string(dir) + separatorOf(rules) + std::string(name), rules);
    if (!isWithin(target, dir, rules)) return std::nullopt;
    return target;
}

bool isWithin(std::string_view target, std::string_view dir, PathRules rules) {
    if (target == dir) return true;
    const char sep = separatorOf(rules);
    // A root already ends in the separator.
    if (!dir.empty() && dir.back() == sep) return target.starts_with(dir);
    // The separator after the prefix matters: "/outer/x" starts with "/out" but does not lie below
    // it. The comparison is exact in letter case under both rule sets.
    return target.size() > dir.size() && target.starts_with(dir) && target[dir.size()] == sep;
}

namespace {

// The parts of path after its volume, in order.
std::vector<std::string_view> partsAfterVolume(std::string_view path, PathRules rules) {
    // The parts are views into path, so its text must outlive the list.
    std::vector<std::string_view> parts;
    for (std::size_t at = volumeLength(path, rules); at < path.size();) {
        std::size_t end = at;
        while (end < path.size() && !isPathSeparator(path[end], rules)) ++end;
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

}  // namespace

std::optional<std::string> relativePath(std::string_view dir, std::string_view target, PathRules rules) {
    const auto same = [rules](std::string_view a, std::string_view b) {
        return rules == PathRules::windows ? equalsIgnoringCase(a, b) : a == b;
    };
    if (!same(volumeOf(dir, rules), volumeOf(target, rules))) return std::nullopt;
    const auto from = partsAfterVolume(dir, rules);
    const auto to = partsAfterVolume(target, rules);
    // From "/a/b" to "/a/c/d" one part is shared; the "b" left over gives "..", and the result is
    // "../c/d". Parts after the shared ones keep the target's spelling.
    std::size_t shared = 0;
    while (shared < from.size() && shared < to.size() && same(from[shared], to[shared])) ++shared;
    std::string way;
    const auto add = [&](std::string_view part) {
        if (!way.empty()) way += separatorOf(rules);
        way += part;
    };
    for (std::size_t i = shared; i < from.size(); ++i) add("..");
    for (std::size_t i = shared; i < to.size(); ++i) add(to[i]);
    return way.empty() ? "." : way;
}

}  // namespace util
