// The Windows side of the platform layer, cross-compiled with MinGW-w64 and run under wine:
// UTF-8 arguments and paths with Polish letters, directories, 64-bit file positions, private
// temporary files, random UUIDs and the local zone; Windows path rules against the real
// working directory, paths past 260 characters, renames and deletes, code-page tables, and the
// input check of a kept connection.
// Prints one line per failed check and exits 1 when any failed. With "--console" it only
// writes known bytes to standard output and error, for the run script to compare; with
// "--warsaw-zone" it checks the local zone's offsets and names as they are in Poland (the run
// script starts it with TZ=Europe/Warsaw, which wine turns into the Windows zone).
#include <winsock2.h>  // before windows.h, which would bring the old Winsock
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "check.hpp"
#include "output/single_byte_decoder.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/temp_file.hpp"
#include "util/uuid.hpp"

namespace {

using wincheck::check;
using wincheck::failures;

bool isUuidV4(const std::string& u) {
    if (u.size() != 36) return false;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = u[i];
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return u[14] == '4' && std::string("89ab").find(u[19]) != std::string::npos;
}

std::wstring wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                        static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

// The native rules are Windows': absolute paths against the real working directory.
void checkPathRules() {
    check(util::platform::pathRules() == util::PathRules::windows, "Windows path rules");
    const auto cwd = util::platform::workingDirectory();
    check(cwd.has_value() && util::isAbsolutePath(*cwd, util::PathRules::windows), "an absolute working directory",
          cwd ? *cwd : cwd.error().message());
    if (!cwd) return;
    const std::string volume(util::volumeOf(*cwd, util::PathRules::windows));
    const std::string drive = cwd->substr(0, 2);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"x.xml", *cwd + "\\x.xml"},
        {"a/b\\..\\ż.xml", *cwd + "\\a\\ż.xml"},
        {"", *cwd},
        {"\\top\\..\\..\\x", volume + "\\x"},
        {drive + "rel", *cwd + "\\rel"},
        {"C:/a/../../b", "C:\\b"},
        {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
    };
    for (const Case& c : cases) {
        const auto got = util::absolutePath(c.in);
        check(got && *got == c.out, "absolute path", c.in + " -> " + (got ? *got : got.error().message()));
    }
    // Archive entries that would leave the output folder, however they try.
    const std::string out = *cwd + "\\out";
    for (const char* hostile :
         {"..\\x.xml", "../x.xml", "C:\\x.xml", "C:x.xml", "\\\\server\\x.xml", "\\\\server\\share\\x.xml", "/x.xml",
          "\\x.xml", "a/../../x.xml", "a\\..\\..\\x.xml", "a.xml:evil", "..\\out-x\\y.xml"})
        check(!util::entryTarget(out, hostile, util::platform::pathRules()), "hostile entry refused", hostile);
    const auto inside = util::entryTarget(out, "Łąka\\sub/../żółw.xml", util::platform::pathRules());
    check(inside == out + "\\Łąka\\żółw.xml", "entry with both separators", inside.value_or("(refused)"));
}

// Folders and files below a path longer than MAX_PATH, with Polish names all the way.
void checkLongPaths(const std::string& root) {
    std::string dir = root;
    for (int i = 0; i < 12; ++i) dir += "\\długa-ścieżka-" + std::to_string(i);
    check(dir.size() > 300, "a long path", std::to_string(dir.size()));
    check(util::platform::makeDirectories(dir, 0755).has_value(), "long nested directories");
    check(util::platform::isDirectory(dir), "a long directory is one");
    const std::string a = dir + "\\źródło.txt", b = dir + "\\cel.txt";
    check(util::writeFile(a, "AAA", 0644).has_value() && util::writeFile(b, "B", 0644).has_value(), "write long paths");
    check(!util::platform::isDirectory(a), "a file is no directory");
    check(util::platform::isRegularFile(a) && !util::platform::isRegularFile(dir),
          "a file is a regular file, a folder not");
    check(!util::platform::isRegularFile("NUL") && !util::platform::isRegularFile(dir + "\\nic.txt"),
          "neither a device nor a missing file is a regular file");
    check(util::platform::replaceFile(a, b).has_value(), "rename over an existing file");
    const auto moved = util::readFile(b);
    check(moved && *moved == "AAA", "the renamed content");
    const auto gone = util::readFile(a);
    check(!gone, "the old name is gone");
    check(util::platform::removeFile(b).has_value(), "remove a long path");
    const auto again = util::platform::removeFile(b);
    check(!again && again.error().message() == "remove " + b + ": no such file or directory", "remove error text",
          again ? "" : again.error().message());
    const auto badRename = util::platform::replaceFile(a, b);
    check(!badRename && badRename.error().message() == "rename " + a + " " + b + ": no such file or directory",
          "rename error text", badRename ? "" : badRename.error().message());

    // Relative paths work from a working directory with Polish letters.
    check(::SetCurrentDirectoryW(wide(dir).c_str()) != 0, "enter the long directory");
    check(util::platform::makeDirectories("rel\\ą", 0755).has_value(), "relative directories");
    check(util::writeFile("rel\\ą\\..\\plik.txt", "relative", 0644).has_value(), "write by a relative path");
    const auto relative = util::readFile(dir + "\\rel\\plik.txt");
    check(relative && *relative == "relative", "the relative path's file");
    check(util::platform::removeFile("rel/plik.txt").has_value(), "remove it by a relative path");
    const auto wd = util::platform::workingDirectory();
    check(wd && *wd == dir, "the working directory read wide", wd ? *wd : wd.error().message());
    ::SetCurrentDirectoryW(wide(root).c_str());
}

// A replace over a file that another program holds open: one that lets go within a moment is
// replaced all the same (another run of the program replacing it at that moment), one that keeps
// holding it fails with a cause line that says another program holds it.
void checkReplaceOfAHeldFile(const std::string& root) {
    const std::string from = root + "\\nowy.csv", to = root + "\\m.csv";
    check(util::writeFile(to, "old", 0644).has_value() && util::writeFile(from, "new", 0644).has_value(),
          "write the files of a held replace");
    HANDLE held = ::CreateFileW(wide(to).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    check(held != INVALID_HANDLE_VALUE, "hold the target open");
    const auto refused = util::platform::replaceFile(from, to);
    check(!refused && refused.error().message() == "rename " + from + " " + to +
                                                      ": permission denied: another program holds " + to +
                                                      " open; close it there and run again",
          "a file held open names the other program", refused ? "" : refused.error().message());
    // Let go while the replace is being tried again.
    HANDLE releaser = ::CreateThread(
        nullptr, 0,
        [](LPVOID h) -> DWORD {
            ::Sleep(100);
            ::CloseHandle(static_cast<HANDLE>(h));
            return 0;
        },
        held, 0, nullptr);
    check(releaser != nullptr, "a thread that lets go of the target");
    const auto replaced = util::platform::replaceFile(from, to);
    check(replaced.has_value(), "a file let go of within a moment is replaced", replaced ? "" : replaced.error().message());
    if (releaser) {
        ::WaitForSingleObject(releaser, INFINITE);
        ::CloseHandle(releaser);
    }
    const auto content = util::readFile(to);
    check(content && *content == "new", "the replaced content");
    (void)util::platform::removeFile(to);
}

bool existsLiterally(const std::string& path) {
    return ::GetFileAttributesW((L"\\\\?\\" + wide(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Paths are read as Windows reads them everywhere else: trailing dots and blanks of a part
// are dropped, and a device name is the device, never a file or folder of that name.
void checkWindowsReading(const std::string& root) {
    const std::string spaced = root + "\\Faktury \\sub. ";
    check(util::platform::makeDirectories(spaced, 0755).has_value(), "a folder named with trailing blanks and dots");
    check(util::platform::isDirectory(root + "\\Faktury\\sub") && util::platform::isDirectory(spaced),
          "the folder without them");
    check(!existsLiterally(root + "\\Faktury ") && !existsLiterally(root + "\\Faktury\\sub. "),
          "no folder keeps the trailing blank or dot");
    check(util::writeFile(spaced + "\\a.xml. ", "A", 0644).has_value(), "a file named with a trailing dot");
    check(util::readFile(root + "\\Faktury\\sub\\a.xml").value_or("") == "A", "the file without it");

    for (const char* device : {"NUL", "nul.xml", "Con ", "COM1", "sub\\aux.txt"}) {
        const std::string path = root + "\\Faktury\\" + device;
        const auto made = util::platform::makeDirectories(path, 0755);
        check(!made && made.error().message() == "mkdir " + path + ": not a directory", "a device is no folder",
              made ? device : made.error().message());
    }
    check(!existsLiterally(root + "\\Faktury\\NUL") && !existsLiterally(root + "\\Faktury\\nul.xml") &&
              !existsLiterally(root + "\\Faktury\\sub\\aux.txt"),
          "no folder named after a device");
    check(util::writeFile(root + "\\Faktury\\nul.xml", "discarded", 0644).has_value(), "write to the null device");
    check(!existsLiterally(root + "\\Faktury\\nul.xml"), "no file named after a device");
}

// A whole-file write replaces an existing file only once the new one is complete, refuses a
// read-only file as an open would, and leaves nothing beside it.
// A journal on a share is told from one on a local drive by the path alone for UNC paths, and
// by the drive's type for a drive letter (wine's drives are local ones).
void checkNetworkFolders(const std::string& root) {
    const struct {
        std::string path;
        std::optional<std::string> kind;
    } cases[] = {
        {"\\\\server\\share\\brisval\\journal.sqlite3", "a UNC path"},
        {"\\\\?\\UNC\\server\\share\\journal.sqlite3", "a UNC path"},
        {"//server/share/journal.sqlite3", "a UNC path"},
        {root + "\\journal.sqlite3", std::nullopt},
        {root + "\\not\\there\\journal.sqlite3", std::nullopt},
        {"journal.sqlite3", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto kind = util::platform::networkFileSystemOf(c.path);
        check(kind == c.kind, "the network file system of a path", c.path + ": " + kind.value_or("local"));
    }
    check(util::platform::makeFolderPrivate(root).has_value(), "a private folder is nothing to do on Windows");
}

void checkWholeWrites(const std::string& root) {
    const std::string dir = root + "\\whole";
    check(util::platform::makeDirectories(dir, 0755).has_value(), "a folder for whole writes");
    const std::string file = dir + "\\upo.xml";
    check(util::writeFile(file, "earlier", 0644).has_value(), "a first write");
    check(util::writeFile(file, "replaced", 0644).has_value() && util::readFile(file).value_or("") == "replaced",
          "an existing file replaced");
    ::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_READONLY);
    const auto refused = util::writeFile(file, "not written", 0644);
    check(!refused && refused.error().message() == "open " + file + ": permission denied",
          "a read-only file is refused", refused ? "written" : refused.error().message());
    check(util::readFile(file).value_or("") == "replaced", "the read-only file stays as it was");
    ::SetFileAttributesW(wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    int entries = 0;
    WIN32_FIND_DATAW found;
    const HANDLE h = ::FindFirstFileW(wide(dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..") ++entries;
        } while (::FindNextFileW(h, &found));
        ::FindClose(h);
    }
    check(entries == 1, "nothing left beside the file", std::to_string(entries));
}

// The system's code-page tables decode the encodings libxml2 lacks on Windows.
void checkCodePages() {
    struct Case {
        unsigned codePage;
        std::string in, out;
    };
    const Case cases[] = {
        {1250, "\xA3\xF3\x64\x9F \x9C\xB9 \x8C\xAF\xCA", "Łódź śą ŚŻĘ"},
        {1252, "\x80 \xE9\xFC", "€ éü"},
        {852, "\x9D\xA2\x64\xAB \x98\xA5", "Łódź śą"},
    };
    for (const Case& c : cases) {
        const auto table = util::platform::singleByteCodePage(c.codePage);
        check(table.has_value(), "a code page table", std::to_string(c.codePage));
        if (!table) continue;
        const output::SingleByteDecoder decoder(*table);
        std::string out(64, '\0');
        int outlen = static_cast<int>(out.size());
        int inlen = static_cast<int>(c.in.size());
        const int r = decoder.decode(reinterpret_cast<unsigned char*>(out.data()), &outlen,
                                     reinterpret_cast<const unsigned char*>(c.in.data()), &inlen);
        out.resize(static_cast<std::size_t>(outlen > 0 ? outlen : 0));
        check(r == outlen && out == c.out, "code page decoding", std::to_string(c.codePage) + ": " + out);
    }
    check(!util::platform::singleByteCodePage(65001).has_value(), "UTF-8 is no single-byte code page");
    // The holes of a code page are no characters.
    const auto cp1250 = util::platform::singleByteCodePage(1250);
    const auto cp1252 = util::platform::singleByteCodePage(1252);
    check(cp1250 && (*cp1250)[0x81] == 0xFFFF && (*cp1250)[0x98] == 0xFFFF && (*cp1250)[0x8A] == U'Š',
          "windows-1250 holes");
    check(cp1252 && (*cp1252)[0x81] == 0xFFFF && (*cp1252)[0x9D] == 0xFFFF && (*cp1252)[0x9C] == U'œ',
          "windows-1252 holes");
}

// The C runtime reads TZ=Europe/Warsaw as a zone at UTC; the program must follow the
// Windows zone, which wine takes from the host.
int checkWarsawZone() {
    struct Case {
        std::int64_t unixSeconds;
        std::int32_t offset;
        const char* name;
    };
    static constexpr Case kCases[] = {
        {1705320000, 3600, "CET"},   // 2024-01-15T12:00:00Z
        {1721044800, 7200, "CEST"},  // 2024-07-15T12:00:00Z
        {1711846799, 3600, "CET"},   // 2024-03-31T00:59:59Z, the last second of winter time
        {1711846800, 7200, "CEST"},  // 2024-03-31T01:00:00Z
    };
    for (const auto& c : kCases) {
        const std::string at = std::to_string(c.unixSeconds);
        check(util::platform::localOffsetAt(c.unixSeconds) == c.offset, "Warsaw offset at", at);
        check(util::platform::localZoneAbbreviationAt(c.unixSeconds) == c.name, "Warsaw zone name at", at);
    }
    // Local civil times: winter, summer, and one before 1601, where Windows places none.
    const auto winter = util::platform::fromLocalCivil({2024, 1, 15, 13, 0, 0, 5});
    check(winter.unixSeconds == 1705320000 && winter.offsetSeconds == 3600 && winter.nanos == 5, "winter civil time");
    const auto summer = util::platform::fromLocalCivil({2024, 7, 15, 14, 0, 0, 0});
    check(summer.unixSeconds == 1721044800 && summer.offsetSeconds == 7200, "summer civil time");
    const auto early = util::platform::fromLocalCivil({1000, 1, 1, 0, 0, 0, 0});
    check(early.unixSeconds == -30610224000 - 3600, "a civil time before 1601", std::to_string(early.unixSeconds));
    std::printf("%s\n", failures == 0 ? "windows zone: passed" : "windows zone: checks failed");
    return failures == 0 ? 0 : 1;
}

// A child that shares this process's console: it runs the program's console setup, checks
// that the console prints UTF-8, and then ends the way mode says.
int codePageChild(const std::string& mode) {
    util::platform::initConsole();
    if (::GetConsoleOutputCP() != CP_UTF8) return 98;
    if (mode == "exit1") std::exit(1);
    if (mode == "exit2") std::exit(2);
    if (mode == "wait") {
        ::SetEvent(::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"brisval-code-page-child-ready"));
        for (;;) ::Sleep(1000);  // until the console's event ends the process
    }
    return 0;
}

BOOL WINAPI ignoreConsoleEvent(DWORD) { return TRUE; }

// The console's output code page is the user's again after the program, however it ends: a
// return from main, exit with status 1 or 2, and Ctrl+C. (Wine delivers no Ctrl+Break, and it
// cannot close a console window, so those two ways out are not checked here; the program
// treats them as Ctrl+C.)
int checkCodePageRestored() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (::GetConsoleOutputCP() == 0) ::AllocConsole();
    check(::SetConsoleOutputCP(852) != 0 && ::GetConsoleOutputCP() == 852, "a console with code page 852");
    ::SetConsoleCtrlHandler(ignoreConsoleEvent, TRUE);  // the events below are for the child
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, L"brisval-code-page-child-ready");
    struct Case {
        const char* mode;
        DWORD event;   // sent once the child is ready; ~0u: none
        DWORD status;  // Ctrl+C: the system's handler ends the child, with 0 under wine
    };
    const Case cases[] = {
        {"return0", ~0u, 0},
        {"exit1", ~0u, 1},
        {"exit2", ~0u, 2},
        {"wait", CTRL_C_EVENT, STATUS_CONTROL_C_EXIT},
    };
    for (const Case& c : cases) {
        ::ResetEvent(ready);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --code-page-child " + wide(c.mode);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            check(false, "start the child", c.mode);
            continue;
        }
        if (c.event != ~0u) {
            const HANDLE both[] = {ready, pi.hProcess};
            ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
            ::GenerateConsoleCtrlEvent(c.event, 0);  // to every process of the console
        }
        // A guard against a child that the event never reaches, not a measure of time.
        if (::WaitForSingleObject(pi.hProcess, 60'000) == WAIT_TIMEOUT) ::TerminateProcess(pi.hProcess, 97);
        DWORD status = 0;
        ::GetExitCodeProcess(pi.hProcess, &status);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        const std::string what = std::string(c.mode) + " " + std::to_string(c.event) + ": status " +
                                 std::to_string(status) + ", code page " + std::to_string(::GetConsoleOutputCP());
        check(status == c.status || (c.event == CTRL_C_EVENT && status == 0), "the child's status", what);
        check(::GetConsoleOutputCP() == 852, "the code page after the child", what);
        ::SetConsoleOutputCP(852);
    }
    std::printf("%s\n",
                failures == 0 ? "windows console code page: passed" : "windows console code page: checks failed");
    return failures == 0 ? 0 : 1;
}

}  // namespace

// A download's files: moves that never replace, the lock of a staging folder that one open
// holds, folder listing and removal, and the folder key's reading of a path.
void checkNoReplace(const std::string& root) {
    namespace platform = util::platform;
    const std::string dir = root + "\\staging ą";
    check(platform::makeNewDirectory(dir).value_or(false), "a new folder");
    check(!platform::makeNewDirectory(dir).value_or(true), "a folder that exists is not new");
    check(platform::makeNewDirectory(dir + "\\.hidden").value_or(false) &&
              (::GetFileAttributesW(wide(dir + "\\.hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
          "a new folder named with a dot is hidden");
    const std::string from = dir + "\\from.xml", to = dir + "\\to.xml";
    check(util::writeFile(from, "ours", 0644).has_value() && util::writeFile(to, "theirs", 0644).has_value(),
          "two files");
    const auto blocked = platform::moveIfFree(from, to);
    check(blocked && !*blocked, "no move over a file", blocked ? "" : blocked.error().message());
    check(util::readFile(to).value_or("") == "theirs" && util::readFile(from).value_or("") == "ours", "both kept");
    const auto upper = platform::moveIfFree(from, dir + "\\TO.XML");
    check(upper && !*upper, "no move over a file of another letter case");
    const auto moved = platform::moveIfFree(from, dir + "\\free.xml");
    check(moved && *moved && util::readFile(dir + "\\free.xml").value_or("") == "ours", "a move to a free name");

    const std::string lockPath = dir + "\\lock";
    auto lock = platform::createHeldLock(lockPath);
    check(lock && *lock, "a new held lock", lock ? "" : lock.error().message());
    const auto second = platform::takeLock(lockPath);
    check(second && !*second, "a held lock is not taken again");
    const auto twice = platform::createHeldLock(lockPath);
    check(twice && !*twice, "a new lock never takes an existing file");
    if (lock && *lock) **lock = platform::HeldLock();
    auto free = platform::takeLock(lockPath);
    check(free && *free, "a released lock is taken");
    check(free && *free && platform::removeHeldLock(std::move(**free), lockPath).has_value() &&
              !platform::pathExists(lockPath),
          "a held lock's file removed");

    check(platform::makeDirectories(dir + "\\sub\\deeper", 0755).has_value() &&
              util::writeFile(dir + "\\sub\\deeper\\x.xml", "x", 0644).has_value(),
          "a tree");
    const auto names = platform::directoryEntries(dir);
    check(names && names->size() == 4, "the folder's names",
          names ? std::to_string(names->size()) : names.error().message());
    check(!platform::removeEmptyDirectory(dir + "\\sub").value_or(true), "a folder with files is not empty");
    check(platform::resolvedPath(root + "\\STAGING ą. \\sub") == platform::resolvedPath(dir + "\\sub"),
          "one folder however it is written", platform::resolvedPath(root + "\\STAGING ą. \\sub"));
    check(platform::samePathKey(platform::resolvedPath(root + "\\staging Ą\\sub")) ==
              platform::samePathKey(platform::resolvedPath(dir + "\\sub")),
          "one folder key in any letter case");
    check(platform::removeTree(dir).has_value() && !platform::pathExists(dir), "a tree removed");
}

// Waits until s is readable (at most a second), as a byte or a close travels.
void awaitReadable(SOCKET s) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval second{1, 0};
    static_cast<void>(::select(0, &readable, nullptr, nullptr, &second));
}

// A kept connection shows a byte its peer sent, or the peer's close, as input waiting; an idle
// one shows none.
void checkSocketInput() {
    WSADATA wsa;
    check(::WSAStartup(MAKEWORD(2, 2), &wsa) == 0, "Winsock starts");
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof addr;
    check(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener, 1) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size) == 0,
          "a loopback listener");
    const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    check(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "a loopback connection");
    const SOCKET server = ::accept(listener, nullptr, nullptr);
    check(!util::platform::socketHasInput(client), "an idle connection has no input");
    check(::send(server, "x", 1, 0) == 1, "a byte sent");
    awaitReadable(client);
    check(util::platform::socketHasInput(client), "a byte waiting is input");
    char got = 0;
    check(::recv(client, &got, 1, 0) == 1 && got == 'x', "the byte read");
    check(!util::platform::socketHasInput(client), "no input once read");
    ::closesocket(server);
    awaitReadable(client);
    check(util::platform::socketHasInput(client), "the peer's close is input");
    ::closesocket(client);
    ::closesocket(listener);
    ::WSACleanup();
}

int main(int argc, char** argv) {
    const auto args = util::platform::utf8Arguments(argc, argv);
    // These two set up the console themselves.
    if (args.size() == 3 && args[1] == "--code-page-child") return codePageChild(args[2]);
    if (args.size() == 2 && args[1] == "--code-page") return checkCodePageRestored();
    util::platform::initConsole();
    if (args.size() == 2 && args[1] == "--console") {
        std::fputs("zażółć\nsecond line\n", stdout);
        std::fputs("ERR: gęś\n", stderr);
        std::fwrite("a;b\r\n", 1, 5, stdout);
        return 0;
    }
    if (args.size() == 2 && args[1] == "--warsaw-zone") return checkWarsawZone();
    check(args.size() == 2 && args[1] == "zażółć gęślą", "arguments arrive as UTF-8", args.back());

    auto tmp = util::platform::temporaryDirectory();
    check(tmp.has_value() && !tmp->empty(), "temporary directory");
    if (!tmp) return 1;
    const std::string root = *tmp + "brisval-żółw-" + util::newUuidV4();
    const std::string dir = root + "\\a\\ą";
    check(util::platform::makeDirectories(dir, 0755).has_value(), "nested directories with Polish names");
    check(util::platform::makeDirectories(dir, 0755).has_value(), "directories that exist already");

    const std::string file = dir + "\\Łąka.txt";
    check(util::writeFile(file, "zażółć", 0644).has_value(), "write a file");
    const auto back = util::readFile(file);
    check(back && *back == "zażółć", "read it back");
    auto missing = util::readFile(dir + "\\brak.txt");
    check(!missing && missing.error().message() == "open " + dir + "\\brak.txt: no such file or directory",
          "a missing file's error text", missing ? "" : missing.error().message());

    auto opened = util::platform::openForRead(file);
    check(opened.has_value(), "open for reading");
    if (opened) {
        const util::FilePtr f = std::move(*opened);
        check(util::platform::regularFileSize(f.get()).value_or(0) == 10, "size of a regular file");
        check(util::platform::seekFile(f.get(), 3).has_value(), "seek");
        check(util::platform::filePosition(f.get()).value_or(0) == 3, "position after the seek");
    }

    auto first = util::platform::createPrivateFile(file);
    check(first.has_value() && !first->has_value(), "an existing name is not created again");

    std::string tempPath;
    {
        auto temp = util::createTempFile("HttpClientFile");
        check(temp.has_value(), "temporary file", temp ? "" : temp.error().message());
        if (temp) {
            tempPath = temp->path();
            check(tempPath.starts_with(*tmp + "HttpClientFile"), "temporary file name", tempPath);
            check(std::fputs("abc", temp->file()) >= 0 && std::fflush(temp->file()) == 0, "write the temporary file");
            temp->close();
            const auto content = util::readFile(tempPath);
            check(content && *content == "abc", "temporary file content");
        }
    }
    check(tempPath.empty() || !util::readFile(tempPath), "the temporary file goes with its owner", tempPath);

    checkNetworkFolders(root);
    checkPathRules();
    checkLongPaths(root);
    checkWindowsReading(root);
    checkWholeWrites(root);
    checkNoReplace(root);
    checkReplaceOfAHeldFile(root);
    checkCodePages();
    checkSocketInput();

    const std::string u1 = util::newUuidV4(), u2 = util::newUuidV4();
    check(isUuidV4(u1) && isUuidV4(u2) && u1 != u2, "random version-4 UUIDs", u1 + " " + u2);

    const auto now = util::platform::now();
    check(now.unixSeconds > 1'700'000'000, "the current instant");
    check(now.offsetSeconds == util::platform::localOffsetAt(now.unixSeconds), "now carries the local offset");
    check(!util::platform::localZoneAbbreviationAt(now.unixSeconds).empty(), "the local zone has a name");

    std::printf("%s\n", failures == 0 ? "windows platform: passed" : "windows platform: checks failed");
    return failures == 0 ? 0 : 1;
}
