// Invoice XML in the encodings that libxml2 reads on Windows only through the encodings the
// program registers (windows-1250, cp852 ...) and in those it reads itself, cross-compiled
// with MinGW-w64 against the cross-built libxml2 and run under wine. Prints one line per
// failed check and exits 1 when any failed.
#include <cstdio>
#include <string>

#include "cli/output/file_naming.hpp"
#include "cli/output/xml_encodings.hpp"
#include "util/file.hpp"
#include "util/file_ops.hpp"
#include "util/platform.hpp"
#include "util/uuid.hpp"

int main() {
    util::platform::initConsole();
    cli::output::registerXmlEncodings();
    cli::output::registerXmlEncodings();  // a second call changes nothing
    int failures = 0;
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
        const auto number = cli::output::getNumberFromXML(path);
        if (!number || *number != "Łódź śą/ŚŻĘ") {
            std::printf("FAILED: invoice number in %s: %s\n", c.encoding,
                        number ? number->c_str() : number.error().message().c_str());
            ++failures;
        }
    }
    // A byte that windows-1250 leaves undefined is an encoding error, as with iconv.
    const std::string bad = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><F><P_2>a\x98</P_2></F>";
    if (util::writeFile(path, bad)) {
        const auto number = cli::output::getNumberFromXML(path);
        const std::string want = "parse XML " + path + ": line 1: Premature end of data in tag P_2 line 1";
        if (number || number.error().message() != want) {
            std::printf("FAILED: an undefined windows-1250 byte: %s\n",
                        number ? number->c_str() : number.error().message().c_str());
            ++failures;
        }
    }
    static_cast<void>(util::removeFile(path));
    std::printf("%s\n", failures == 0 ? "windows XML encodings: passed" : "windows XML encodings: checks failed");
    return failures == 0 ? 0 : 1;
}
