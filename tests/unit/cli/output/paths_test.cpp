#include "cli/output/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace cli::output;

TEST(Paths, CleanPath) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", "."},          {"/", "/"},           {"//a//b/", "/a/b"},    {"a/./b/.", "a/b"},
        {"a/../b", "b"},    {"a/../..", ".."},    {"../../a", "../../a"}, {"/../a", "/a"},
        {"/a/b/../../..", "/"}, {"./", "."},      {"a/b/../c/./d/", "a/c/d"},
    };
    for (const Case& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

TEST(Paths, JoinDirBaseExtension) {
    EXPECT_EQ(joinPath("/out", "x.xml"), "/out/x.xml");
    EXPECT_EQ(joinPath("/out/", "/x.xml"), "/out/x.xml");
    EXPECT_EQ(joinPath(".", "x.pdf"), "x.pdf");
    EXPECT_EQ(joinPath("", "a/../b"), "b");
    EXPECT_EQ(dirName("/out/x.xml"), "/out");
    EXPECT_EQ(dirName("x.xml"), ".");
    EXPECT_EQ(dirName("/x.xml"), "/");
    EXPECT_EQ(baseName("/out/x.xml"), "x.xml");
    EXPECT_EQ(baseName("/out/dir/"), "dir");
    EXPECT_EQ(extension("/out/x.tar.xml"), ".xml");
    EXPECT_EQ(extension("/o.d/x"), "");
}

TEST(Paths, AbsolutePath) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(*absolutePath("/a/../b/"), "/b");
    EXPECT_EQ(*absolutePath("sub/./x/.."), cleanPath(cwd + "/sub"));
    EXPECT_EQ(*absolutePath(""), cwd);
}

TEST(Paths, QuoteEscapesLikeGoStrings) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"../b.xml", "\"../b.xml\""},
        {"C:\\out\\a.xml", "\"C:\\\\out\\\\a.xml\""},
        {"say \"x\"", "\"say \\\"x\\\"\""},
        {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
        {std::string("\0\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
        {"Łódź ąę €", "\"Łódź ąę €\""},
        {"\xFF\xC3", "\"\\xff\\xc3\""},
        {"\u00A0\u0085\u200B\u2028", "\"\\u00a0\\u0085\\u200b\\u2028\""},
        {"\U000E0001", "\"\\U000e0001\""},
        {"😀", "\"😀\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.out) << c.in;
}

}  // namespace
