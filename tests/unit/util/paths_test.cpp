// Both rule sets of the lexical path functions, whichever platform runs the tests.
#include "util/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using util::PathRules;

constexpr PathRules kPosix = PathRules::posix;
constexpr PathRules kWindows = PathRules::windows;

// The trimming test uses this type too, but reads only in and out, since trimWindowsParts takes no
// rules.
struct Case {
    PathRules rules;
    std::string in;
    std::string out;
};

// Under POSIX rules a backslash is an ordinary character, so "a\b" is one element and a single
// ".." removes it. Under Windows rules both slashes separate and come out as backslashes. ".."
// stops at a root but not at a bare drive: "C:\a\..\..\x" gives "C:\x", while "C:a\..\..\x" gives
// "C:..\x", because the latter starts from the drive's current folder. "\\server" without a share
// is no volume, so its two slashes become one.
TEST(PathRulesTest, CleanPath) {
    const Case cases[] = {
        {kPosix, "a\\b/../c", "c"},
        {kPosix, "C:/x/../y", "C:/y"},
        {kPosix, "//a//b/../..", "/"},
        {kWindows, "", "."},
        {kWindows, "C:", "C:."},
        {kWindows, "C:\\", "C:\\"},
        {kWindows, "C:/a//b/", "C:\\a\\b"},
        {kWindows, "c:\\a\\.\\b\\..", "c:\\a"},
        {kWindows, "C:\\a\\..\\..\\x", "C:\\x"},
        {kWindows, "C:a\\..\\..\\x", "C:..\\x"},
        {kWindows, "\\\\server\\share", "\\\\server\\share\\"},
        {kWindows, "//server/share/a/../../..", "\\\\server\\share\\"},
        {kWindows, "\\\\server\\share\\..\\other\\x", "\\\\server\\share\\other\\x"},
        {kWindows, "\\\\server", "\\server"},
        {kWindows, "\\a\\..\\..\\b", "\\b"},
        {kWindows, "a/b\\c\\", "a\\b\\c"},
        {kWindows, "..\\../a", "..\\..\\a"},
        {kWindows, "\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
        {kWindows, "\\\\?\\UNC\\srv\\sh\\a\\..\\..", "\\\\?\\UNC\\srv\\sh\\"},
        {kWindows, "Zażółć\\gęślą/../jaźń", "Zażółć\\jaźń"},
    };
    for (const Case& c : cases) EXPECT_EQ(util::cleanPath(c.in, c.rules), c.out) << c.in;
}

TEST(PathRulesTest, AbsoluteAndVolume) {
    struct AbsCase {
        PathRules rules;
        std::string path;
        // Under Windows rules a path needs both a volume and a root. "C:x" has no root and "\x"
        // has no drive, so neither is absolute; a server with its share counts as rooted even with
        // nothing after it.
        bool absolute;
        // The volume comes back as written, so "d:" keeps its case and "//srv/sh" its slashes. A
        // digit is no drive letter, and a server without a share gives no volume.
        std::string volume;
    };
    const AbsCase cases[] = {
        {kPosix, "/x", true, ""},
        {kPosix, "C:\\x", false, ""},
        {kPosix, "\\\\s\\h\\x", false, ""},
        {kPosix, "x", false, ""},
        {kWindows, "C:\\x", true, "C:"},
        {kWindows, "d:/x", true, "d:"},
        {kWindows, "C:x", false, "C:"},
        {kWindows, "C:", false, "C:"},
        {kWindows, "\\x", false, ""},
        {kWindows, "/x", false, ""},
        {kWindows, "x\\y", false, ""},
        {kWindows, "", false, ""},
        {kWindows, "\\\\srv\\sh", true, "\\\\srv\\sh"},
        {kWindows, "//srv/sh/x", true, "//srv/sh"},
        {kWindows, "\\\\srv", false, ""},
        {kWindows, "\\\\srv\\", false, ""},
        {kWindows, "\\\\?\\C:\\x", true, "\\\\?\\C:"},
        {kWindows, "\\\\?\\UNC\\srv\\sh\\x", true, "\\\\?\\UNC\\srv\\sh"},
        {kWindows, "\\\\.\\pipe\\x", true, "\\\\.\\pipe"},
        {kWindows, "1:\\x", false, ""},
    };
    for (const AbsCase& c : cases) {
        EXPECT_EQ(util::isAbsolutePath(c.path, c.rules), c.absolute) << c.path;
        EXPECT_EQ(util::volumeOf(c.path, c.rules), c.volume) << c.path;
    }
}

TEST(PathRulesTest, JoinDirBaseExtension) {
    // A leading slash in the second part does not start again from the root.
    EXPECT_EQ(util::joinPath("C:\\out", "/x.xml", kWindows), "C:\\out\\x.xml");
    // No separator is put after a bare drive, as "C:\x.xml" would name a file in the root instead
    // of the drive's current folder.
    EXPECT_EQ(util::joinPath("C:", "x.xml", kWindows), "C:x.xml");
    EXPECT_EQ(util::joinPath("\\\\s\\h", "x", kWindows), "\\\\s\\h\\x");
    EXPECT_EQ(util::joinPath("/out", "a\\b", kPosix), "/out/a\\b");
    EXPECT_EQ(util::dirName("C:\\a\\b.xml", kWindows), "C:\\a");
    EXPECT_EQ(util::dirName("C:\\b.xml", kWindows), "C:\\");
    // The "." stands for the drive's current folder, unlike "C:\" one line above, which is the
    // root.
    EXPECT_EQ(util::dirName("C:b.xml", kWindows), "C:.");
    EXPECT_EQ(util::dirName("\\\\s\\h\\x", kWindows), "\\\\s\\h\\");
    EXPECT_EQ(util::dirName("a/b\\c", kPosix), "a");
    EXPECT_EQ(util::baseName("C:\\a\\b.xml", kWindows), "b.xml");
    EXPECT_EQ(util::baseName("a/b\\c\\", kWindows), "c");
    // A root has no last name, so the separator itself is given, and "." for a bare drive.
    EXPECT_EQ(util::baseName("C:\\", kWindows), "\\");
    EXPECT_EQ(util::baseName("C:", kWindows), ".");
    EXPECT_EQ(util::baseName("a/b\\c", kPosix), "b\\c");
    EXPECT_EQ(util::extension("a\\b.tar.xml", kWindows), ".xml");
    // The dot belongs to the folder d.x, and an extension is looked for in the last element only.
    EXPECT_EQ(util::extension("C:\\d.x\\f", kWindows), "");
    // Here the whole text is one name, so its extension runs from the last dot through the
    // backslash.
    EXPECT_EQ(util::extension("d.x\\f", kPosix), ".x\\f");
}

// Unlike baseName, the last element keeps a volume and gives nothing for a root.
TEST(PathRulesTest, LastElementOfASentFileName) {
    struct ElementCase {
        std::string path;
        util::PathRules rules;
        std::string out;
    };
    // Trailing separators go first, then everything up to the last one left. "dir//" becomes
    // "dir", "/" becomes nothing, and "C:\" becomes "C:", which has no separator left to cut at. A
    // drive is not split off, so "C:batch.zip" stays whole.
    const std::vector<ElementCase> cases = {
        {"/some/dir/name.txt", kPosix, "name.txt"},
        {"a/b\\c", kPosix, "b\\c"},
        {"dir//", kPosix, "dir"},
        {"/", kPosix, ""},
        {"//", kPosix, ""},
        {"", kPosix, ""},
        {"C:\\a/b.zip", kWindows, "b.zip"},
        {"a\\b\\", kWindows, "b"},
        {"C:batch.zip", kWindows, "C:batch.zip"},
        {"\\\\server\\share", kWindows, "share"},
        {"C:\\", kWindows, "C:"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::lastPathElement(c.path, c.rules), c.out) << c.path;
}

TEST(PathRulesTest, ResolveAgainstAWorkingDirectory) {
    // A path with no volume takes the base's: "\x" against "C:\work\dir" is "C:\x", and against a
    // share it stays on that share. A path on another drive ignores the base. "D:..\..\z" starts
    // from "D:\elsewhere", climbs once to the root and stops there, which gives "D:\z".
    struct ResolveCase {
        std::string base;
        std::string path;
        std::string out;
    };
    const ResolveCase cases[] = {
        {"C:\\work\\dir", "x.xml", "C:\\work\\dir\\x.xml"},
        {"C:\\work\\dir", "", "C:\\work\\dir"},
        {"C:\\work\\dir", "..\\..\\..\\x", "C:\\x"},
        {"C:\\work\\dir", "\\x", "C:\\x"},
        {"C:\\work\\dir", "/x/./y", "C:\\x\\y"},
        {"C:\\work\\dir", "D:\\y", "D:\\y"},
        {"C:\\work\\dir", "C:sub", "C:\\work\\dir\\sub"},
        {"D:\\elsewhere", "D:..\\..\\z", "D:\\z"},
        {"\\\\srv\\sh\\dir", "\\x", "\\\\srv\\sh\\x"},
        {"\\\\srv\\sh\\dir", "..\\..\\x", "\\\\srv\\sh\\x"},
        {"C:\\Użytkownicy\\Łukasz", "Pobrane/faktura.xml", "C:\\Użytkownicy\\Łukasz\\Pobrane\\faktura.xml"},
    };
    for (const ResolveCase& c : cases) EXPECT_EQ(util::resolvePath(c.base, c.path, kWindows), c.out) << c.path;
    // Under POSIX rules "a\..\b" is a single name, so there is no ".." to work out.
    EXPECT_EQ(util::resolvePath("/work", "a\\..\\b", kPosix), "/work/a\\..\\b");
    // The first ".." uses up "work" and the second stops at the root.
    EXPECT_EQ(util::resolvePath("/work", "../../x", kPosix), "/x");
}

TEST(PathRulesTest, ArchiveEntriesUnderWindowsRules) {
    const std::string dir = "C:\\out";
    struct EntryCase {
        std::string name;
        // No value means that the entry is refused.
        std::optional<std::string> target;
    };
    // An entry is judged by where it ends up, not by whether it has ".." in it: "..\out\a.xml"
    // leaves the folder, comes back and is accepted. "..\out-sibling\x.xml" is refused although
    // its result begins with the text "C:\out". Names with a drive, a share or a leading slash are
    // refused outright, and so is a colon anywhere, as it names a stream of a file.
    const EntryCase cases[] = {
        {"a.xml", "C:\\out\\a.xml"},
        {"sub/a.xml", "C:\\out\\sub\\a.xml"},
        {"sub\\a.xml", "C:\\out\\sub\\a.xml"},
        {"sub\\..\\a.xml", "C:\\out\\a.xml"},
        {"..\\out\\a.xml", "C:\\out\\a.xml"},
        {"Łąka/żółw.xml", "C:\\out\\Łąka\\żółw.xml"},
        {"", "C:\\out"},
        {"..\\x.xml", std::nullopt},
        {"../x.xml", std::nullopt},
        {"a/../../x.xml", std::nullopt},
        {"a\\..\\..\\x.xml", std::nullopt},
        {"..\\out-sibling\\x.xml", std::nullopt},
        {"..", std::nullopt},
        {"C:\\x.xml", std::nullopt},
        {"C:/x.xml", std::nullopt},
        {"C:x.xml", std::nullopt},
        {"D:x.xml", std::nullopt},
        {"\\\\server\\x.xml", std::nullopt},
        {"\\\\server\\share\\x.xml", std::nullopt},
        {"//server/share/x.xml", std::nullopt},
        {"\\\\?\\C:\\x.xml", std::nullopt},
        {"/x.xml", std::nullopt},
        {"\\x.xml", std::nullopt},
        {"a.xml:evil", std::nullopt},
        {"sub/a.xml:Zone.Identifier:$DATA", std::nullopt},
        // Names that Windows takes for devices or trims, in any part.
        {"CON", std::nullopt},
        {"NUL.xml", std::nullopt},
        {"aux.xml", std::nullopt},
        {"COM1.xml", std::nullopt},
        {"com9", std::nullopt},
        {"LPT1", std::nullopt},
        {"Lpt\xC2\xB9.xml", std::nullopt},
        {"COM\xC2\xB3", std::nullopt},
        {"prn.tar.gz", std::nullopt},
        {"nul .xml", std::nullopt},
        {"CONIN$", std::nullopt},
        {"conout$.txt", std::nullopt},
        {"sub/Con/a.xml", std::nullopt},
        {"x.xml.", std::nullopt},
        {"y.xml ", std::nullopt},
        {"d./a.xml", std::nullopt},
        {"d /a.xml", std::nullopt},
        {"d./", std::nullopt},
        {"sub\\d \\a.xml", std::nullopt},
        {"...", std::nullopt},
        {".. /a.xml", std::nullopt},
        // Names that only look like them.
        {"CONSOLE.xml", "C:\\out\\CONSOLE.xml"},
        {"COM10.xml", "C:\\out\\COM10.xml"},
        {"COM0", "C:\\out\\COM0"},
        {"LPT\xC2\xB4", "C:\\out\\LPT\xC2\xB4"},
        {"xnul.xml", "C:\\out\\xnul.xml"},
        {"NULL", "C:\\out\\NULL"},
        {".xml", "C:\\out\\.xml"},
        {" a.xml", "C:\\out\\ a.xml"},
        {"sub/./a.xml", "C:\\out\\sub\\a.xml"},
        {"sub/", "C:\\out\\sub"},
    };
    for (const EntryCase& c : cases) EXPECT_EQ(util::entryTarget(dir, c.name, kWindows), c.target) << c.name;
    // Below a drive's root, ".." stops at the root and so stays inside.
    EXPECT_EQ(util::entryTarget("C:\\", "..\\x.xml", kWindows), "C:\\x.xml");
    // The first ".." cancels "a" and the second stops at the share's root, which is the target
    // folder itself.
    EXPECT_EQ(util::entryTarget("\\\\srv\\sh\\", "a\\..\\..\\x.xml", kWindows), "\\\\srv\\sh\\x.xml");
    // The result would still be on the same share, but outside its folder out.
    EXPECT_EQ(util::entryTarget("\\\\srv\\sh\\out", "..\\x.xml", kWindows), std::nullopt);
}

TEST(PathRulesTest, ArchiveEntriesUnderPosixRules) {
    const std::string dir = "/out";
    struct EntryCase {
        std::string name;
        std::optional<std::string> target;
    };
    // A leading slash is dropped here, so "/abs.xml" lands below the folder, where the Windows
    // rules refuse it. Backslashes, colons, device names and trailing dots or blanks are plain
    // characters of a name. Only ".." between forward slashes can lead outside.
    const EntryCase cases[] = {
        {"a/../x.xml", "/out/x.xml"},
        {"/abs.xml", "/out/abs.xml"},
        {"//etc/passwd", "/out/etc/passwd"},
        {"..\\x.xml", "/out/..\\x.xml"},
        {"C:\\x.xml", "/out/C:\\x.xml"},
        {"a.xml:evil", "/out/a.xml:evil"},
        {"CON", "/out/CON"},
        {"nul.xml", "/out/nul.xml"},
        {"x.xml.", "/out/x.xml."},
        {"d /y.xml ", "/out/d /y.xml "},
        {"a/../../x.xml", std::nullopt},
        {"..", std::nullopt},
        {"../out-sibling/x", std::nullopt},
    };
    for (const EntryCase& c : cases) EXPECT_EQ(util::entryTarget(dir, c.name, kPosix), c.target) << c.name;
    // Nothing lies above the root, so the climb ends inside the target folder.
    EXPECT_EQ(util::entryTarget("/", "../x", kPosix), "/x");
}

TEST(PathRulesTest, WindowsTrimsTrailingDotsAndBlanks) {
    // Each part loses its mixed run of dots and blanks at the end, so "Faktury . " becomes
    // "Faktury". A part of blanks alone disappears with its separator. ".." is not trimmed away
    // but still climbs, and the volume stays as it is.
    const Case cases[] = {
        {kWindows, "C:\\Faktury ", "C:\\Faktury"},
        {kWindows, "C:\\Faktury . \\a.xml.", "C:\\Faktury\\a.xml"},
        {kWindows, "C:\\a\\..\\b", "C:\\b"},
        {kWindows, "C:\\", "C:\\"},
        {kWindows, "\\\\srv\\sh\\d.\\x ", "\\\\srv\\sh\\d\\x"},
        {kWindows, "\\\\?\\C:\\d \\x", "\\\\?\\C:\\d\\x"},
        {kWindows, "C:\\ \\x", "C:\\x"},
        {kWindows, "C:\\ok\\x.xml", "C:\\ok\\x.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(util::trimWindowsParts(c.in), c.out) << c.in;
}

TEST(PathRulesTest, WindowsDeviceNames) {
    struct DeviceCase {
        std::string part;
        // The device is given as the part spells it, so "nul.xml" gives "nul".
        std::optional<std::string> device;
    };
    // What counts is the text before the first dot, without blanks at its end and in either case:
    // "NUL .xml" gives "NUL". A blank or a dot in front makes it an ordinary name. COM and LPT
    // need exactly one digit from 1 to 9 or a superscript one, two or three (C2 B9, C2 B2, C2 B3);
    // C2 B4 is an accent and does not count.
    const DeviceCase cases[] = {
        {"CON", "CON"},
        {"con", "con"},
        {"PRN", "PRN"},
        {"AUX", "AUX"},
        {"nul.xml", "nul"},
        {"NUL .xml", "NUL"},
        {"NUL.a.b", "NUL"},
        {"NUL  ", "NUL"},
        {"COM1", "COM1"},
        {"com9.txt", "com9"},
        {"LPT1", "LPT1"},
        {"LPT9", "LPT9"},
        {"COM\xC2\xB9", "COM\xC2\xB9"},
        {"lpt\xC2\xB2.x", "lpt\xC2\xB2"},
        {"CONIN$", "CONIN$"},
        {"conout$", "conout$"},
        {"", std::nullopt},
        {"CO", std::nullopt},
        {"CONX", std::nullopt},
        {"NULL", std::nullopt},
        {"COM", std::nullopt},
        {"COM0", std::nullopt},
        {"COM10", std::nullopt},
        {"LPT\xC2\xB4", std::nullopt},
        {" NUL", std::nullopt},
        {"x.NUL", std::nullopt},
        {"CONIN", std::nullopt},
        {"COM1x.xml", std::nullopt},
        {".NUL", std::nullopt},
    };
    for (const DeviceCase& c : cases) {
        const auto device = util::windowsDeviceName(c.part);
        // Put into an optional string, so that both sides have the same type and a missing device
        // compares equal to nullopt.
        EXPECT_EQ(device ? std::optional<std::string>(*device) : std::nullopt, c.device) << c.part;
    }
}

TEST(PathRulesTest, IsWithin) {
    EXPECT_TRUE(util::isWithin("C:\\out", "C:\\out", kWindows));
    EXPECT_TRUE(util::isWithin("C:\\out\\x", "C:\\out", kWindows));
    // A common beginning is not enough; a separator must follow the folder's name.
    EXPECT_FALSE(util::isWithin("C:\\outx", "C:\\out", kWindows));
    // The texts are compared as they stand, with no change of slashes, so both paths have to be
    // cleaned before the call.
    EXPECT_FALSE(util::isWithin("C:/out/x", "C:\\out", kWindows));
    // A root already ends in its separator, so no second one is looked for.
    EXPECT_TRUE(util::isWithin("C:\\x", "C:\\", kWindows));
    EXPECT_FALSE(util::isWithin("D:\\x", "C:\\", kWindows));
    EXPECT_TRUE(util::isWithin("/out/x", "/out", kPosix));
    EXPECT_FALSE(util::isWithin("/out\\x", "/out", kPosix));
    EXPECT_FALSE(util::isWithin("/outx", "/out", kPosix));
}

TEST(PathRulesTest, RelativeWayFromAFolderToAFile) {
    // The leading elements that both paths share are dropped, and each element left in dir becomes
    // one "..". From "/reports/night" to "/out/acme/a.pdf" nothing is shared, which gives
    // "../../out/acme/a.pdf". Whole elements are compared, so "acme" and "acmex" differ. Windows
    // rules ignore case when comparing, but the way keeps the target's spelling.
    struct WayCase {
        PathRules rules;
        std::string dir;
        std::string target;
        // Has no value when the two are on different drives or servers, as no ".." leads from one
        // volume to another.
        std::optional<std::string> way;
    };
    const WayCase cases[] = {
        {kPosix, "/reports", "/reports/acme/a.pdf", "acme/a.pdf"},
        {kPosix, "/reports/night", "/out/acme/a.pdf", "../../out/acme/a.pdf"},
        {kPosix, "/", "/out/a.pdf", "out/a.pdf"},
        {kPosix, "/reports", "/", ".."},
        {kPosix, "/reports", "/reports", "."},
        {kPosix, "/out/acme", "/out/acmex/a.pdf", "../acmex/a.pdf"},
        {kPosix, "/Out", "/out/a.pdf", "../out/a.pdf"},
        {kWindows, "C:\\Raporty", "c:\\raporty\\Łódź\\a.pdf", "Łódź\\a.pdf"},
        {kWindows, "C:\\Raporty\\noc", "C:\\ksef\\a.pdf", "..\\..\\ksef\\a.pdf"},
        {kWindows, "C:\\", "C:\\a.pdf", "a.pdf"},
        {kWindows, "C:\\Raporty", "D:\\ksef\\a.pdf", std::nullopt},
        {kWindows, "\\\\srv\\sh\\r", "\\\\SRV\\sh\\ksef\\a.pdf", "..\\ksef\\a.pdf"},
        {kWindows, "\\\\srv\\sh\\r", "\\\\other\\sh\\a.pdf", std::nullopt},
    };
    for (const WayCase& c : cases) EXPECT_EQ(util::relativePath(c.dir, c.target, c.rules), c.way) << c.target;
}

TEST(PathRulesTest, OneNameFitsTheFileSystemsLimit) {
    const std::string a = "\u0105";         // ą: two bytes, one UTF-16 unit
    const std::string face = "\U0001F600";  // four bytes, two UTF-16 units
    // The string constructor repeats a single char only, and these letters take several.
    auto times = [](const std::string& s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    struct FitCase {
        const char* name;
        PathRules rules;
        std::string stem, suffix, expected;
    };
    // The suffix takes 4 of 255, which leaves 251 for the stem. Under POSIX rules these are bytes:
    // 127 two-byte letters make 254, and only 125 of them, 250 bytes, fit without cutting one in
    // half. Under Windows rules they are UTF-16 units, so 251 such letters fit. The face needs
    // units 251 and 252, so it goes whole and the name ends up one unit short of the limit.
    const FitCase cases[] = {
        {"at the limit", kPosix, std::string(251, 'x'), ".xml", std::string(251, 'x') + ".xml"},
        {"one over", kPosix, std::string(252, 'x'), ".xml", std::string(251, 'x') + ".xml"},
        {"a Polish letter at the cut goes whole", kPosix, times(a, 127), ".xml", times(a, 125) + ".xml"},
        {"letters are units on Windows", kWindows, times(a, 251), ".xml", times(a, 251) + ".xml"},
        {"one unit over on Windows", kWindows, times(a, 252), ".xml", times(a, 251) + ".xml"},
        {"a surrogate pair is not split", kWindows, std::string(250, 'x') + face, ".xml",
         std::string(250, 'x') + ".xml"},
        {"the suffix stays whole", kPosix, "FV", "-" + std::string(260, 'k'), "-" + std::string(260, 'k')},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = util::fitFileName(c.stem, c.suffix, c.rules);
        EXPECT_EQ(fitted, c.expected);
        // A suffix of 261 bytes is over the limit by itself. The stem is then dropped entirely and
        // the name stays too long, so its length is not checked.
        if (c.suffix.size() < 255) {
            EXPECT_LE(util::fileNameLength(fitted, c.rules), util::kMaxFileNameLength);
        }
    }
    // In bytes this is 2 + 4 + 1. In UTF-16 units it is 1 + 2 + 1, with the malformed byte counted
    // as one.
    EXPECT_EQ(util::fileNameLength(a + face + "\xFF", kPosix), 7u);
    EXPECT_EQ(util::fileNameLength(a + face + "\xFF", kWindows), 4u);
}

// The running platform's rules (POSIX where the tests run).
TEST(RunningPlatformPaths, CleanPath) {
    struct Row {
        const char* in;
        const char* out;
    };
    // A ".." with nothing left to cancel is kept in a relative path and dropped at the root:
    // "a/../.." gives "..", and "/../a" gives "/a".
    const Row cases[] = {
        {"", "."},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"a/./b/.", "a/b"},
        {"a/../b", "b"},
        {"a/../..", ".."},
        {"../../a", "../../a"},
        {"/../a", "/a"},
        {"/a/b/../../..", "/"},
        {"./", "."},
        {"a/b/../c/./d/", "a/c/d"},
    };
    for (const Row& c : cases) EXPECT_EQ(util::cleanPath(c.in), c.out) << c.in;
}

TEST(RunningPlatformPaths, JoinDirBaseExtension) {
    EXPECT_EQ(util::joinPath("/out", "x.xml"), "/out/x.xml");
    // The slashes on both sides of the joint become one.
    EXPECT_EQ(util::joinPath("/out/", "/x.xml"), "/out/x.xml");
    // The joined path is cleaned, so a "." in front disappears.
    EXPECT_EQ(util::joinPath(".", "x.pdf"), "x.pdf");
    // An empty folder adds no slash, which would have made the result absolute.
    EXPECT_EQ(util::joinPath("", "a/../b"), "b");
    EXPECT_EQ(util::dirName("/out/x.xml"), "/out");
    EXPECT_EQ(util::dirName("x.xml"), ".");
    EXPECT_EQ(util::dirName("/x.xml"), "/");
    EXPECT_EQ(util::baseName("/out/x.xml"), "x.xml");
    EXPECT_EQ(util::baseName("/out/dir/"), "dir");
    EXPECT_EQ(util::extension("/out/x.tar.xml"), ".xml");
    EXPECT_EQ(util::extension("/o.d/x"), "");
}

TEST(RunningPlatformPaths, AbsolutePath) {
    // Read at run time, so the test works from whichever folder it is started in.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(*util::absolutePath("/a/../b/"), "/b");
    // Cleaned as well, because for a working directory of "/" the joined text would be "//sub".
    EXPECT_EQ(*util::absolutePath("sub/./x/.."), util::cleanPath(cwd + "/sub"));
    EXPECT_EQ(*util::absolutePath(""), cwd);
}

}  // namespace
