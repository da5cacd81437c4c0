// Which environment, key id and key a run uses: a switch given with a value wins, then the
// profile, then the environment variables; a profile that is missing or cannot be read is an
// error that names it and never the key.
#include "cli/common/profiles.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/scratch_dir.hpp"

namespace cli {
namespace {

class ResolveConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
        ::unsetenv("BRISVAL_API_KEY_ID");
        ::unsetenv("BRISVAL_API_KEY");
        auto store = profileStore();
        ASSERT_TRUE(store) << store.error().message();
        ASSERT_TRUE(saveProfile(*store, {"Acme", "test", "profile-id", "profile-key", {}}));
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("BRISVAL_API_KEY_ID");
        ::unsetenv("BRISVAL_API_KEY");
    }
    std::string file() const { return dir_.path() + "/brisval-cli/profiles"; }
    testkit::ScratchDir dir_;
};

// A company's own addresses are kept with its profile, and the mail server beside the profiles
// is none of them.
TEST_F(ResolveConnection, AProfilesAddressesAndTheMailServerKeptApart) {
    auto store = profileStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(saveProfile(*store, {"Beta", "prod", "beta-id", "beta-key", "a@beta.pl,b@beta.pl"}));
    ASSERT_TRUE(saveMailSettings(*store, {"smtps://mail.example.com:465", "office", "biuro@example.com", "pw"}));
    const auto beta = findProfile(*store, "beta");
    ASSERT_TRUE(beta && *beta);
    EXPECT_EQ((*beta)->env, "prod");
    EXPECT_EQ((*beta)->mailTo, "a@beta.pl,b@beta.pl");
    const auto acme = findProfile(*store, "acme");
    ASSERT_TRUE(acme && *acme);
    EXPECT_EQ((*acme)->env, "test");
    EXPECT_EQ((*acme)->mailTo, "");
    const auto all = listProfiles(*store);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    const auto mail = findMailSettings(*store);
    ASSERT_TRUE(mail && *mail);
    EXPECT_EQ((*mail)->url, "smtps://mail.example.com:465");
    EXPECT_EQ((*mail)->user, "office");
    EXPECT_EQ((*mail)->from, "biuro@example.com");
    EXPECT_EQ((*mail)->password, "pw");
}

TEST_F(ResolveConnection, SwitchesWinThenTheProfileThenTheEnvironment) {
    struct Row {
        const char* name;
        std::function<void(Options&)> given;
        bool environment;  // BRISVAL_API_KEY_ID and BRISVAL_API_KEY are set
        std::string env, keyId, key, profile;
    };
    const Row rows[] = {
        {"the profile alone", [](Options& o) { o.profile = "Acme"; }, false, "test", "profile-id", "profile-key",
         "Acme"},
        {"its name in any case", [](Options& o) { o.profile = "aCME"; }, false, "test", "profile-id", "profile-key",
         "Acme"},
        {"the profile over the environment", [](Options& o) { o.profile = "Acme"; }, true, "test", "profile-id",
         "profile-key", "Acme"},
        {"--env over the profile",
         [](Options& o) {
             o.profile = "Acme";
             o.env = "prod";
             o.envGiven = true;
         },
         true, "prod", "profile-id", "profile-key", "Acme"},
        {"--key-id over the profile",
         [](Options& o) {
             o.profile = "Acme";
             o.keyId = "switch-id";
         },
         true, "test", "switch-id", "profile-key", "Acme"},
        {"--key over the profile",
         [](Options& o) {
             o.profile = "Acme";
             o.key = "switch-key";
         },
         true, "test", "profile-id", "switch-key", "Acme"},
        {"no profile: the environment", [](Options&) {}, true, "prod", "env-id", "env-key", ""},
        {"no profile, no environment", [](Options&) {}, false, "prod", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.environment) {
            ::setenv("BRISVAL_API_KEY_ID", "env-id", 1);
            ::setenv("BRISVAL_API_KEY", "env-key", 1);
        } else {
            ::unsetenv("BRISVAL_API_KEY_ID");
            ::unsetenv("BRISVAL_API_KEY");
        }
        Options o;
        row.given(o);
        ASSERT_TRUE(resolveConnection(o));
        EXPECT_EQ(o.env, row.env);
        EXPECT_EQ(o.keyId, row.keyId);
        EXPECT_EQ(o.key, row.key);
        EXPECT_EQ(o.profile, row.profile);
    }
}

TEST_F(ResolveConnection, AMissingOrUnreadableProfileIsNamedAndTheKeyIsNot) {
    Options missing;
    missing.profile = "beta";
    auto r = resolveConnection(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "no profile named beta in " + file() + " (--profiles lists them)");

    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    Options unreadable;
    unreadable.profile = "Acme";
    r = resolveConnection(unreadable);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "read profile Acme: " + file() +
                                       " can be read or written by other users (mode 0644), so it is not used: chmod "
                                       "600 " +
                                       file());
    EXPECT_EQ(unreadable.key, "");
}

TEST(ProfileNames, LettersDigitsDotsDashesAndUnderscoresUpToSixtyFour) {
    const std::vector<std::string> names{"a", "Acme", "acme-2", "a.b_c", "0", std::string(64, 'x'), "--env"};
    for (const std::string& name : names) EXPECT_TRUE(isProfileName(name)) << name;
    const std::vector<std::string> others{"",    std::string(65, 'x'), "a b", "a,b", "a/b", "a\\b",
                                          "a:b", "\xc5\xbc",           "a\n", "*"};
    for (const std::string& name : others) EXPECT_FALSE(isProfileName(name)) << name;
}

}  // namespace
}  // namespace cli
