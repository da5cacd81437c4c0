// The Windows side of the platform layer, cross-compiled with MinGW-w64 and run under wine:
// UTF-8 arguments and paths with Polish letters, directories, 64-bit file positions, private
// temporary files, random UUIDs and the local zone. Prints one line per failed check and
// exits 1 when any failed.
#include <cstdio>
#include <string>

#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/temp_file.hpp"
#include "util/uuid.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what, const std::string& detail = {}) {
    if (ok) return;
    std::printf("FAILED: %s %s\n", what, detail.c_str());
    ++failures;
}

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

}  // namespace

int main(int argc, char** argv) {
    util::platform::initConsole();
    const auto args = util::platform::utf8Arguments(argc, argv);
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
        const util::FilePtr f(*opened);
        check(util::platform::regularFileSize(f.get()).value_or(0) == 10, "size of a regular file");
        check(util::platform::seekFile(f.get(), 3).has_value(), "seek");
        check(util::platform::filePosition(f.get()).value_or(0) == 3, "position after the seek");
    }

    auto first = util::platform::createPrivateFile(file);
    check(first.has_value() && !first->has_value(), "an existing name is not created again");

    auto temp = util::createTempFile("HttpClientFile");
    check(temp.has_value(), "temporary file", temp ? "" : temp.error().message());
    if (temp) {
        check(temp->path.starts_with(*tmp + "HttpClientFile"), "temporary file name", temp->path);
        check(std::fputs("abc", temp->file.get()) >= 0 && std::fflush(temp->file.get()) == 0, "write the temporary file");
        temp->file.reset();
        const auto content = util::readFile(temp->path);
        check(content && *content == "abc", "temporary file content");
        std::remove(temp->path.c_str());
    }

    const std::string u1 = util::newUuidV4(), u2 = util::newUuidV4();
    check(isUuidV4(u1) && isUuidV4(u2) && u1 != u2, "random version-4 UUIDs", u1 + " " + u2);

    const auto now = util::platform::now();
    check(now.unixSeconds > 1'700'000'000, "the current instant");
    check(now.offsetSeconds == util::platform::localOffsetAt(now.unixSeconds), "now carries the local offset");
    check(!util::platform::localZoneAbbreviationAt(now.unixSeconds).empty(), "the local zone has a name");

    std::printf("%s\n", failures == 0 ? "windows platform: all checks passed" : "windows platform: checks failed");
    return failures == 0 ? 0 : 1;
}
