// The guards on the file names of a downloaded archive.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "output/file_name_claims.hpp"

namespace output {
namespace {

// The number goes in before the extension, and only when the plain name is taken. All claims use
// one object because each one depends on the names given before it.
TEST(FileNameClaims, ALaterInvoiceWithATakenNameGetsItsKsefNumber) {
    FileNameClaims names;
    EXPECT_EQ(names.claim("out/abc-FV_1.xml", "1111111111-20250101-000000000001-01", "xml"), "out/abc-FV_1.xml");
    EXPECT_EQ(names.claim("out/abc-FV_2.xml", "1111111111-20250101-000000000002-02", "xml"), "out/abc-FV_2.xml");
    EXPECT_EQ(names.claim("out/abc-FV_1.xml", "1111111111-20250101-000000000003-03", "xml"),
              "out/abc-FV_1-1111111111-20250101-000000000003-03.xml");
    EXPECT_EQ(names.claim("out/abc-FV_1.xml", "1111111111-20250101-000000000004-04", "xml"),
              "out/abc-FV_1-1111111111-20250101-000000000004-04.xml");
}

// Names are compared without regard to case, but the result keeps the case it was asked for. On a
// file system that ignores case the two names would be one file.
TEST(FileNameClaims, NamesThatDifferOnlyInCaseCollide) {
    FileNameClaims names;
    EXPECT_EQ(names.claim("d/2026-03-abc-FV_1.pdf", "1111111111-20250101-000000000001-01", "pdf"),
              "d/2026-03-abc-FV_1.pdf");
    EXPECT_EQ(names.claim("d/2026-03-abc-fv_1.pdf", "1111111111-20250101-000000000002-02", "pdf"),
              "d/2026-03-abc-fv_1-1111111111-20250101-000000000002-02.pdf");
    // Each format is its own extension.
    EXPECT_EQ(names.claim("d/x.html", "1111111111-20250101-000000000003-03", "html"), "d/x.html");
}

TEST(FileNameClaims, TheFileOfAnInvoiceStillWaitingIsTaken) {
    FileNameClaims names;
    const std::string waiting = "1234563218-20261217-239A2ADAC3BA-49";
    const std::string first = "1111111111-20261217-00000000000A-01";
    // Both files are announced before the first claim, so neither name can go to another invoice.
    // The fourth argument of claim is the invoice's own file, which does not count as taken
    // against it.
    names.waiting("d/" + first + ".xml");
    names.waiting("d/" + waiting + ".xml");
    // The first invoice's name is the extracted file of the second, in another letter case.
    EXPECT_EQ(names.claim("d/1234563218-20261217-239a2adac3ba-49.xml", first, "xml", "d/" + first + ".xml"),
              "d/1234563218-20261217-239a2adac3ba-49-" + first + ".xml");
    // An invoice may keep its own file, and its file is free once it has been handled.
    EXPECT_EQ(names.claim("d/" + waiting + ".xml", waiting, "xml", "d/" + waiting + ".xml"), "d/" + waiting + ".xml");
    // Only the .xml names were announced, so the same stem with .pdf is free even for a different
    // invoice.
    EXPECT_EQ(names.claim("d/" + first + ".pdf", "1111111111-20261217-00000000000B-02", "pdf"), "d/" + first + ".pdf");
}

TEST(FileNameClaims, AnAlternativeFitsOneFileName) {
    FileNameClaims names;
    const std::string ksef = "1111111111-20250101-000000000001-01";
    // 4 + 247 + 4 makes 255 bytes, the most one file name may have here; the directory does not
    // count.
    const std::string longName = "abc-" + std::string(247, '7') + ".xml";
    ASSERT_TRUE(names.claim("d/" + longName, "1111111111-20250101-000000000009-09", "xml"));
    auto alternative = names.claim("d/" + longName, ksef, "xml");
    ASSERT_TRUE(alternative);
    // The stem is shortened and the number kept whole. The number has 35 bytes, so 255 - 4 - 1 -
    // 35 - 4 leaves 211 sevens and the name has 255 bytes again.
    EXPECT_EQ(*alternative, "d/abc-" + std::string(255 - 4 - 1 - ksef.size() - 4, '7') + "-" + ksef + ".xml");
}

TEST(FileNameClaims, AnAlternativeThatIsTakenAsWellGivesACountedName) {
    FileNameClaims names;
    const std::string ksef = "1111111111-20250101-000000000001-01";
    // Takes the alternative first, so that the later claim finds both the plain name and the one
    // with the number gone.
    ASSERT_TRUE(names.claim("d/a-" + ksef + ".xml", "1111111111-20250101-000000000009-09", "xml"));
    ASSERT_TRUE(names.claim("d/a.xml", "1111111111-20250101-000000000008-08", "xml"));
    EXPECT_EQ(names.claim("d/a.xml", ksef, "xml"), "d/a-" + ksef + "-2.xml");
    // Each claim takes the name it returns, even for the same invoice, so repeating the call moves
    // the count from 2 to 3.
    EXPECT_EQ(names.claim("d/a.xml", ksef, "xml"), "d/a-" + ksef + "-3.xml");
}

// The attempt of the caller: names where a file is in the way, every name it was offered.
struct InTheWay {
    std::set<std::string> blocked;
    std::vector<std::string> offered;
    util::Result<bool> operator()(const std::string& path) {
        // Noted before the check, so refused names are listed too.
        offered.push_back(path);
        return !blocked.contains(path);
    }
};

TEST(FileNameClaims, NamesInTheWayAreSkippedInOrder) {
    const std::string k = "1111111111-20250101-000000000001-01";
    struct Case {
        std::string path, ksef, extension;
        std::set<std::string> blocked;
        std::vector<std::string> offered;  // the last one is given
    };
    // The order is the plain name, then the one with the number, then counts from 2. Without a
    // number the counts follow the plain name directly.
    const Case cases[] = {
        {"d/a.pdf", k, "pdf", {}, {"d/a.pdf"}},
        {"d/a.pdf", k, "pdf", {"d/a.pdf"}, {"d/a.pdf", "d/a-" + k + ".pdf"}},
        {"d/a.pdf",
         k,
         "pdf",
         {"d/a.pdf", "d/a-" + k + ".pdf"},
         {"d/a.pdf", "d/a-" + k + ".pdf", "d/a-" + k + "-2.pdf"}},
        {"d/a.pdf",
         k,
         "pdf",
         {"d/a.pdf", "d/a-" + k + ".pdf", "d/a-" + k + "-2.pdf"},
         {"d/a.pdf", "d/a-" + k + ".pdf", "d/a-" + k + "-2.pdf", "d/a-" + k + "-3.pdf"}},
        // A file of no invoice: counted from 2, its extension kept, or none.
        {"d/notes.txt", "", "txt", {"d/notes.txt"}, {"d/notes.txt", "d/notes-2.txt"}},
        {"d/notes.txt", "", "txt", {"d/notes.txt", "d/notes-2.txt"}, {"d/notes.txt", "d/notes-2.txt", "d/notes-3.txt"}},
        {"d/README", "", "", {"d/README"}, {"d/README", "d/README-2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.blocked.size()));
        FileNameClaims names;
        InTheWay attempt{c.blocked, {}};
        // std::ref makes the calls reach this very object; otherwise the offered names could end
        // up in a copy and the list below would stay empty.
        auto given = names.claim(c.path, c.ksef, c.extension, {}, std::ref(attempt));
        ASSERT_TRUE(given) << given.error().message();
        EXPECT_EQ(*given, c.offered.back());
        EXPECT_EQ(attempt.offered, c.offered);
    }
}

// Both d/A.pdf and its alternative with the number match names given earlier, apart from case.
// They are passed over without calling the attempt, which sees only the counted name.
TEST(FileNameClaims, ANameGivenInTheRunIsNotOfferedAgain) {
    FileNameClaims names;
    const std::string k = "1111111111-20250101-000000000001-01";
    ASSERT_TRUE(names.claim("d/a.pdf", "1111111111-20250101-000000000002-02", "pdf"));
    ASSERT_TRUE(names.claim("d/a-" + k + ".pdf", "1111111111-20250101-000000000003-03", "pdf"));
    InTheWay attempt;
    EXPECT_EQ(names.claim("d/A.pdf", k, "pdf", {}, std::ref(attempt)), "d/A-" + k + "-2.pdf");
    EXPECT_EQ(attempt.offered, std::vector<std::string>{"d/A-" + k + "-2.pdf"});
}

TEST(FileNameClaims, TheAttemptsErrorEndsTheSearchAndEndlessBlockingFails) {
    FileNameClaims names;
    // An error is different from false: it ends the search at the first name and is returned with
    // its message unchanged.
    auto failed = names.claim("d/a.pdf", "", "pdf", {}, [](const std::string& path) -> util::Result<bool> {
        return util::failure("rename x " + path + ": permission denied");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "rename x d/a.pdf: permission denied");
    // An attempt that refuses each name must not keep the search running for ever, so it ends with
    // an error naming the path first asked for.
    auto full = names.claim("d/a.pdf", "", "pdf", {}, [](const std::string&) -> util::Result<bool> { return false; });
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "no free file name for \"d/a.pdf\"");
    // Nothing was given: the name is still free for the next file.
    EXPECT_EQ(names.claim("d/a.pdf", "", "pdf"), "d/a.pdf");
}

}  // namespace
}  // namespace output
