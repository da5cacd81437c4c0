// The credential store's file: what is saved comes back, names compare without letter case, the
// file and its folder stay private, and a file or folder that another user could read or change
// is never read.
#include "util/credential_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace util {
namespace {

// Saves, finds, lists and removes credentials through CredentialStore on a real file in a scratch
// folder, and checks both the results and what is left on disk. The fixture gives the paths and a
// new store for each call, so the steps of a test meet in the file. The first save makes the
// folder, so tests that tamper with modes, owner, links or lines save first. A result is an error
// or a value, and the value of find may itself be empty, which keeps a refused file apart from an
// unknown name.
class CredentialFile : public ::testing::Test {
protected:
    std::string folder() const { return dir_ / "config/brisval-cli"; }
    std::string file() const { return folder() + "/profiles"; }
    CredentialStore store() const { return CredentialStore(file()); }
    // stat follows a link, so this is the mode of what the path leads to. The mask drops the file
    // type and keeps the permission bits; if stat fails, the test is marked as failed and the
    // result is 0.
    unsigned modeOf(const std::string& path) const {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    testkit::ScratchDir dir_;
};

TEST_F(CredentialFile, WhatIsSavedComesBackAndListsWithoutItsSecret) {
    // Blanks, line ends, Polish letters and nothing at all survive in every field.
    const Credential acme{"Acme.PL", "key id 1", "prod", "s3cr3t with blanks\nand a line\xc5\x82"};
    const Credential empty{"b_2", "", "", ""};
    ASSERT_TRUE(store().save(acme));
    ASSERT_TRUE(store().save(empty));

    auto found = store().find("acme.pl");
    // The first check is whether the lookup worked, the second whether it found the name. There is
    // an error to print only when the first one fails.
    ASSERT_TRUE(found && *found) << (found ? "" : found.error().message());
    EXPECT_EQ((*found)->name, "Acme.PL");
    EXPECT_EQ((*found)->user, acme.user);
    EXPECT_EQ((*found)->note, acme.note);
    EXPECT_EQ((*found)->secret, acme.secret);

    auto all = store().list();
    ASSERT_TRUE(all) << all.error().message();
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].name, "Acme.PL");
    EXPECT_EQ((*all)[1].name, "b_2");
    for (const auto& c : *all) EXPECT_EQ(c.secret, "");

    // The secret is not in the file as it was given, only in its Base64 form.
    EXPECT_EQ(readFile(file()).value_or("").find("s3cr3t"), std::string::npos);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    // Written beside itself and moved: nothing is left in the folder but the file and the lock
    // that changes take.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) names.push_back(entry.path().filename());
    // A directory iterator gives names in no set order; sorted, the leading dot puts the lock file
    // first.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{".profiles.lock", "profiles"}));
    EXPECT_EQ(modeOf(folder() + "/.profiles.lock"), 0600u);
}

TEST_F(CredentialFile, SavingANameAgainInAnyCaseReplacesItAndRemovingForgetsIt) {
    ASSERT_TRUE(store().save({"acme", "id-1", "prod", "k1"}));
    // The name differs only in case, so this replaces the whole entry, the spelling of its name
    // included: one entry is left, ACME with id-2 and k2.
    ASSERT_TRUE(store().save({"ACME", "id-2", "test", "k2"}));
    auto all = store().list();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].name, "ACME");
    EXPECT_EQ((*all)[0].user, "id-2");
    EXPECT_EQ(store().find("Acme").value()->secret, "k2");

    EXPECT_TRUE(store().remove("aCmE").value());
    EXPECT_FALSE(store().remove("acme").value());
    EXPECT_FALSE(store().find("acme").value().has_value());
}

TEST_F(CredentialFile, NoFileIsAnEmptyStore) {
    EXPECT_TRUE(store().list().value().empty());
    EXPECT_FALSE(store().find("acme").value().has_value());
    EXPECT_FALSE(store().remove("acme").value());
    EXPECT_FALSE(platform::pathExists(folder()));  // looking makes nothing
}

TEST_F(CredentialFile, ANameWithBlanksOrControlsIsRefused) {
    // 0x7f is a control character above the printable range, so a check for low codes alone would
    // let it through.
    for (const char* name : {"", "a b", "a\tb", "a\nb", "a\x7f"}) {
        const auto saved = store().save({name, "id", "prod", "k"});
        ASSERT_FALSE(saved) << name;
        EXPECT_EQ(saved.error().message(),
                  "a credential's name must not be empty nor hold blanks or control characters");
    }
}

// The folder or file as another user could have it: each is refused with the line that mends it,
// and neither reading nor saving touches the file.
TEST_F(CredentialFile, AFileOrFolderOthersCouldReadOrChangeIsNeverRead) {
    struct Row {
        const char* name;
        bool ofFolder;
        unsigned mode;
    };
    const Row rows[] = {
        {"file readable by all", false, 0644},       {"file readable by the group", false, 0640},
        {"file writable by the group", false, 0620}, {"file writable by all", false, 0602},
        {"folder readable by all", true, 0755},      {"folder writable by the group", true, 0770},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Runs again for each row, so it needs the private mode that the previous pass put back at
        // its end.
        ASSERT_TRUE(store().save({"acme", "id", "prod", "k"}));
        const std::string path = row.ofFolder ? folder() : file();
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        const std::string before = readFile(file()).value_or("");
        const std::string expected =
            fmt::format("{} can be read or written by other users (mode {:04o}), so it is not used: chmod {} {}", path,
                        row.mode, row.ofFolder ? "700" : "600", path);
        auto found = store().find("acme");
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().message(), expected);
        auto listed = store().list();
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().message(), expected);
        // A new name, because saving acme again with the same fields could leave the same text and
        // hide a write.
        const auto saved = store().save({"other", "id", "prod", "k"});
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message(), expected);
        EXPECT_EQ(readFile(file()).value_or(""), before);
        ASSERT_EQ(::chmod(path.c_str(), row.ofFolder ? 0700 : 0600), 0);
        EXPECT_TRUE(store().find("acme").value().has_value());  // mended as the line says, it is read
    }
}

TEST_F(CredentialFile, AFileOfAnotherUserIsNeverRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(store().save({"acme", "id", "prod", "k"}));
    // Only the owner changes, so the mode cannot be the reason for the refusal. The message ends
    // in chown 0 because the test runs as root here.
    ASSERT_EQ(::chown(file().c_str(), 1, 1), 0);
    auto found = store().find("acme");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(),
              fmt::format("{} belongs to another user (uid 1), so it is not used: remove it, or make it yours with: "
                          "chown 0 {}",
                          file(), file()));
}

TEST_F(CredentialFile, ALinkInPlaceOfTheFileIsNeverFollowed) {
    ASSERT_TRUE(store().save({"acme", "id", "prod", "k"}));
    ASSERT_EQ(::rename(file().c_str(), (folder() + "/real").c_str()), 0);
    // The target counts from the link's own folder, so it leads to the file just saved, still
    // private and with the same owner: the link alone causes the refusal.
    ASSERT_EQ(::symlink("real", file().c_str()), 0);
    auto found = store().find("acme");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), file() + " is a symbolic link, so it is not used: put the file itself there");
}

TEST_F(CredentialFile, ALineThatIsNoCredentialIsNamedByItsNumberNotItsText) {
    ASSERT_TRUE(store().save({"acme", "id", "prod", "k"}));
    for (const char* line : {"secret-looking-words", "a b c", "a b c d e", "a !! c d", " YQ== YQ== YQ=="}) {
        SCOPED_TRACE(line);
        // The file stays private, so reading gets past the mode check and reaches the lines.
        ASSERT_TRUE(writeFile(file(), std::string("# a comment\n\n") + line + "\n", 0600));
        auto found = store().find("acme");
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().message(), "read " + file() + ": line 3 is not a credential");
    }
}

}  // namespace
}  // namespace util
