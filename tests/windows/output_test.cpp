// The output room on Windows, cross-compiled with MinGW-w64 against the cross-built
// libraries and run under wine: invoice XML in the encodings libxml2 reads there only through
// the ones the program registers (windows-1250, IBM852 ...), and extraction of archives with
// hostile, Polish, device-named, link and read-only entries. Prints one line per failed
// check and exits 1 when any failed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.hpp"
#include "output/file_naming.hpp"
#include "output/invoice_xml.hpp"
#include "output/unzip.hpp"
#include "output/xml_encodings.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"
#include "util/uuid.hpp"

namespace {

using wincheck::check;
using wincheck::failures;

std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A ZIP archive of stored entries made by a Unix system, each with its Unix mode.
class StoredZip {
public:
    StoredZip& add(const std::string& name, const std::string& data, std::uint32_t mode = 0100644) {
        return add(name, data, mode, true);
    }
    // A name that does not claim to be UTF-8: the format reads it as code page 437.
    StoredZip& addUnflagged(const std::string& name, const std::string& data) {
        return add(name, data, 0100644, false);
    }
    StoredZip& add(const std::string& name, const std::string& data, std::uint32_t mode, bool utf8) {
        const std::uint32_t offset = static_cast<std::uint32_t>(local_.size());
        const std::uint32_t crc = crc32(data);
        put32(local_, 0x04034b50);
        header(local_, name, data, crc, utf8);
        local_ += name + data;
        put32(central_, 0x02014b50);
        put16(central_, 0x0314);  // made by Unix, version 2.0
        header(central_, name, data, crc, utf8);
        put16(central_, 0);  // comment
        put16(central_, 0);  // disk
        put16(central_, 0);  // internal attributes
        put32(central_, mode << 16);
        put32(central_, offset);
        central_ += name;
        ++count_;
        return *this;
    }
    std::string bytes() const {
        std::string out = local_ + central_;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, count_);
        put16(out, count_);
        put32(out, static_cast<std::uint32_t>(central_.size()));
        put32(out, static_cast<std::uint32_t>(local_.size()));
        put16(out, 0);
        return out;
    }

private:
    static void put16(std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    static void put32(std::string& s, std::uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    }
    // From "version needed" to "extra field length", the same in both headers.
    static void header(std::string& s, const std::string& name, const std::string& data, std::uint32_t crc, bool utf8) {
        put16(s, 20);
        put16(s, utf8 ? 0x0800 : 0);  // names in UTF-8
        put16(s, 0);                  // stored
        put16(s, 0);                  // time
        put16(s, 0x21);               // 1980-01-01
        put32(s, crc);
        put32(s, static_cast<std::uint32_t>(data.size()));
        put32(s, static_cast<std::uint32_t>(data.size()));
        put16(s, static_cast<std::uint32_t>(name.size()));
        put16(s, 0);
    }
    std::string local_, central_;
    std::uint32_t count_ = 0;
};

std::wstring wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                        static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return out;
}

bool exists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names that Windows takes for one file stop the walk at the second entry; names that are
// not UTF-8 are read as code page 437 and stay apart.
void checkOneFileTwoEntries(const std::string& root) {
    const std::string out = root + "\\jeden";
    struct Case {
        StoredZip archive;
        std::string first, second, file;
    };
    const Case cases[] = {
        {StoredZip().add("FA.xml", "1").add("fa.xml", "2"), "FA.xml", "fa.xml", "fa.xml"},
        {StoredZip().add("Sub/a.xml", "1").add("SUB\\A.XML", "2"), "Sub/a.xml", "SUB\\A.XML", "SUB\\A.XML"},
        {StoredZip().add("Żółw.xml", "1").add("żÓŁW.xml", "2"), "Żółw.xml", "żÓŁW.xml", "żÓŁW.xml"},
        {StoredZip().addUnflagged("\x80.xml", "1").add("Ç.xml", "2"), "Ç.xml", "Ç.xml", "Ç.xml"},
        {StoredZip().add("b.xml", "1").add("./B.xml", "2"), "b.xml", "./B.xml", "B.xml"},
    };
    for (const Case& c : cases) {
        const std::string archive = StoredZip(c.archive).add("after.xml", "x").bytes();
        const auto st = output::unzip(archive, out);
        const std::string want = "zip entries " + util::quote(c.first) + " and " + util::quote(c.second) +
                                 " are one file " + util::quote(out + "\\" + c.file);
        check(!st && st.error().message() == want, "two entries for one file", st ? c.second : st.error().message());
        check(util::readFile(out + "\\" + c.file).value_or("") == "1", "the first entry's file stays", c.first);
        check(!exists(out + "\\after.xml"), "nothing after the second entry", c.second);
    }
    const auto st = output::unzip(StoredZip().addUnflagged("\x80.xml", "C").addUnflagged("\x81.xml", "u").bytes(), out);
    check(st.has_value(), "names in code page 437", st ? "" : st.error().message());
    check(util::readFile(out + "\\Ç.xml").value_or("") == "C" && util::readFile(out + "\\ü.xml").value_or("") == "u",
          "each name read as code page 437");
}

void checkUnzip(const std::string& root) {
    const std::string out = root + "\\wyjście";
    check(util::platform::makeDirectories(out, 0755).has_value(), "the output folder");
    // Outside the folder, or named so that Windows would take the name for a device or trim it.
    for (const char* hostile : {"..\\x.xml",
                                "C:\\x.xml",
                                "C:x.xml",
                                "\\\\server\\x.xml",
                                "\\\\server\\share\\x.xml",
                                "/x.xml",
                                "\\x.xml",
                                "a/../../x.xml",
                                "a\\..\\..\\x.xml",
                                "a.xml:evil",
                                "CON",
                                "NUL.xml",
                                "aux.xml",
                                "COM1.xml",
                                "LPT1",
                                "CONIN$",
                                "x.xml.",
                                "y.xml ",
                                "d./",
                                "d /",
                                "d./a.xml",
                                "d /a.xml",
                                "sub/nul .xml",
                                ".. \\dot.xml",
                                "...\\dot.xml"}) {
        const auto st = output::unzip(StoredZip().add("first.xml", "1").add(hostile, "evil").bytes(), out);
        const std::string want = "illegal file path in zip: " + util::quote(hostile);
        check(!st && st.error().message() == want, "hostile entry", st ? hostile : st.error().message());
    }
    check(!exists(root + "\\x.xml") && !exists(out + "\\a.xml") && !exists(root + "\\dot.xml"),
          "nothing written outside");
    for (const char* literal : {"CON", "NUL.xml", "aux.xml", "LPT1", "CONIN$", "x.xml.", "y.xml ", "d.", "d ", "sub"})
        check(::GetFileAttributesW((L"\\\\?\\" + wide(out + "\\" + literal)).c_str()) == INVALID_FILE_ATTRIBUTES,
              "no entry under a name that Windows alters", literal);
    check(util::readFile(out + "\\first.xml").value_or("") == "1", "entries before a hostile one are extracted");

    const std::string archive = StoredZip()
                                    .add("sub\\a.xml", "A")
                                    .add("Łąka/żółw.xml", "Ż")
                                    .add("link", "target/elsewhere", 0120777)
                                    .add("ro.xml", "read-only", 0100444)
                                    .bytes();
    for (int run = 0; run < 2; ++run) {  // the second run replaces what the first wrote
        const auto st = output::unzip(archive, out);
        check(st.has_value(), "extract", st ? std::to_string(run) : st.error().message());
    }
    check(util::readFile(out + "\\sub\\a.xml").value_or("") == "A", "a backslash separates folders");
    check(util::readFile(out + "\\Łąka\\żółw.xml").value_or("") == "Ż", "Polish names");
    check(util::readFile(out + "\\link").value_or("") == "target/elsewhere", "a link is a file with its text");
    const DWORD attributes = ::GetFileAttributesW(wide(out + "\\ro.xml").c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0, "never read-only");

    checkOneFileTwoEntries(out);

    // Into a folder whose path is past MAX_PATH, named relative to the working directory.
    std::string deep = "głęboko";
    for (int i = 0; i < 14; ++i) deep += "\\poziom-źdźbło-" + std::to_string(i);
    check(::SetCurrentDirectoryW(wide(out).c_str()) != 0, "enter the output folder");
    const auto st = output::unzip(StoredZip().add("d/faktura.xml", "F").bytes(), deep);
    check(st.has_value(), "extract below a long path", st ? "" : st.error().message());
    check(util::readFile(out + "\\" + deep + "\\d\\faktura.xml").value_or("") == "F", "the long path's file");
    ::SetCurrentDirectoryW(wide(root).c_str());
}

}  // namespace

int main() {
    util::platform::initConsole();
    output::registerXmlEncodings();
    output::registerXmlEncodings();  // a second call changes nothing
    struct Case {
        const char* encoding;
        std::string p2;  // the invoice number in that encoding
    };
    const Case cases[] = {
        {"windows-1250", "\xA3\xF3\x64\x9F \x9C\xB9/\x8C\xAF\xCA"},
        {"WINDOWS-1250", "\xA3\xF3\x64\x9F \x9C\xB9/\x8C\xAF\xCA"},
        {"cp1250", "\xA3\xF3\x64\x9F \x9C\xB9/\x8C\xAF\xCA"},
        {"IBM852", "\x9D\xA2\x64\xAB \x98\xA5/\x97\xBD\xA8"},
        {"ISO-8859-2", "\xA3\xF3\x64\xBC \xB6\xB1/\xA6\xAF\xCA"},
        {"UTF-8", "Łódź śą/ŚŻĘ"},
    };
    auto tmp = util::platform::temporaryDirectory();
    if (!tmp) return 1;
    const std::string path = *tmp + "faktura-żółw-" + util::newUuidV4() + ".xml";
    for (const Case& c : cases) {
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                "\"?>\n<Faktura xmlns=\"http://crd.gov.pl/wzor/2023/06/29/12648/\"><Fa><P_2>" + c.p2 +
                                "</P_2></Fa></Faktura>\n";
        if (!util::writeFile(path, xml)) return 1;
        const auto number = output::getNumberFromXML(path);
        check(number && *number == "Łódź śą/ŚŻĘ", "invoice number",
              std::string(c.encoding) + ": " + (number ? *number : number.error().message()));
    }
    // A byte that windows-1250 leaves undefined is an encoding error, as with iconv.
    const std::string bad = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><F><P_2>a\x98</P_2></F>";
    if (util::writeFile(path, bad)) {
        const auto number = output::getNumberFromXML(path);
        const std::string want = "parse XML " + path + ": line 1: Premature end of data in tag P_2 line 1";
        check(!number && number.error().message() == want, "an undefined windows-1250 byte",
              number ? *number : number.error().message());
    }
    static_cast<void>(util::platform::removeFile(path));

    checkUnzip(*tmp + "brisval-zip-" + util::newUuidV4());
    std::printf("%s\n", failures == 0 ? "windows output: passed" : "windows output: checks failed");
    return failures == 0 ? 0 : 1;
}
