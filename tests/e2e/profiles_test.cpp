// Profiles end to end: a company's environment, key id and key saved under a name in the user's
// credential store (on Linux a private file, under wine the Credential Manager), listed, used by
// --profile alone and deleted; the key taken from the environment, standard input or the
// terminal and never from the command line, and never written anywhere but the store. Runs
// brisval-cli-fake against a fake service.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ports.hpp"
#include "samples.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"

namespace {

using e2e::sample;

const std::string kKey = "Sekret-Klucz-93";

class Profiles : public ::testing::Test {
protected:
    void TearDown() override {
        // Under wine the Credential Manager outlives the test: its profiles go with it.
        for (const std::string& n : names_) cli({"--profile-delete", n});
    }

    // A name of this test's own, since wine's Credential Manager serves every test of the run.
    std::string name(const std::string& base) {
        names_.push_back(fmt::format("{}-{}", base, ::getpid()));
        return names_.back();
    }

    // The run's environment: no key or key id of the test's own, and on Linux a home folder of the
    // test's own with the default configuration folder under it.
    std::vector<std::string> environment(const std::vector<std::string>& more) const {
        std::vector<std::string> env{"BRISVAL_API_KEY=", "BRISVAL_API_KEY_ID="};
        if (!testkit::underLauncher()) {
            env.push_back("HOME=" + dir_.path());
            env.push_back("XDG_CONFIG_HOME=");
        }
        for (const std::string& entry : more) {
            const auto named = entry.substr(0, entry.find('=') + 1);
            std::erase_if(env, [&named](const std::string& e) { return e.starts_with(named); });
            env.push_back(entry);
        }
        return env;
    }

    std::vector<std::string> argv(const std::vector<std::string>& args) const {
        std::vector<std::string> all{testkit::buildPath("brisval-cli-fake")};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    testkit::ProcessResult cli(const std::vector<std::string>& args, const std::vector<std::string>& more = {}) {
        return keep(testkit::runProcess(argv(args), dir_.path(), environment(more)));
    }
    testkit::ProcessResult cliWithInput(const std::vector<std::string>& args, const std::string& input) {
        return keep(testkit::runProcessWithInput(argv(args), input, dir_.path(), environment({})));
    }

    // Every byte the program wrote to its streams, kept for the search for the key; runs started
    // at once from several threads keep theirs one after another.
    testkit::ProcessResult keep(testkit::ProcessResult r) {
        const std::lock_guard lock(writtenMutex_);
        written_ += r.out + r.err;
        return r;
    }

    std::string storeFile() const { return dir_ / ".config/brisval-cli/profiles"; }
    std::string where() const { return testkit::underLauncher() ? "the Windows Credential Manager" : storeFile(); }

    testkit::ProcessResult save(const std::string& profile, const std::string& env = "prod",
                                const std::string& keyId = "id-1", const std::string& key = kKey) {
        return cli({"--profile-save", profile, "--env", env, "--key-id", keyId}, {"BRISVAL_API_KEY=" + key});
    }

    // A rendering of the UPO sample: one request, whose credentials the fake service shows.
    std::vector<std::string> render(const std::vector<std::string>& more) const {
        std::vector<std::string> args{"--upo-visualize", "--in-file", sample("upo.xml"), "--format", "html",
                                      "--out-file",      "upo.html"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    static std::string basic(const std::string& id, const std::string& key) {
        return "Basic " + util::base64Encode(id + ":" + key);
    }

    testkit::ScratchDir dir_;
    std::vector<std::string> names_;
    std::mutex writtenMutex_;
    std::string written_;
};

TEST_F(Profiles, SavedListedUsedByNameAloneAndDeleted) {
    const std::string acme = name("Acme"), beta = name("beta");
    auto saved = save(acme, "test", "acme-id");
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "Profile " + acme + " saved to " + where() + "\n");
    EXPECT_EQ(saved.err, "");
    ASSERT_EQ(save(beta, "prod", "beta-id", "Beta-Key").status, 0);

    const auto listed = cli({"--profiles"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::string place = testkit::underLauncher() ? where() : "~/.config/brisval-cli/profiles";
    const std::string acmeLine = fmt::format("{:<16} test {:<24} {}", acme, "acme-id", place);
    const std::string betaLine = fmt::format("{:<16} prod {:<24} {}", beta, "beta-id", place);
    if (testkit::underLauncher()) {
        // The Credential Manager of wine's prefix may hold other tests' profiles.
        EXPECT_NE(listed.out.find(acmeLine.substr(0, 79)), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find(betaLine.substr(0, 79)), std::string::npos) << listed.out;
    } else {
        EXPECT_EQ(listed.out, acmeLine + "\n" + betaLine + "\n");
    }

    // The profile alone gives environment, key id and key; its name in any letter case.
    testkit::FakeServer server(e2e::kFakePort);
    server.enqueue({200, "<html>rendered</html>", "text/html"});
    const auto used = cli(render({"--profile", "ACME-" + std::to_string(::getpid())}));
    EXPECT_EQ(used.status, 0) << used.err;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), basic("acme-id", kKey));
    EXPECT_TRUE(requests[0].target.starts_with("/api-test/")) << requests[0].target;

    const auto deleted = cli({"--profile-delete", acme});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Profile " + acme + " deleted from " + where() + "\n");
    const auto again = cli({"--profile-delete", acme});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, "ERR: no profile named " + acme + " in " + where() + "\n");

    // A profile that is not there stops the run before anything is sent.
    const auto missing = cli(render({"--profile", acme}));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "ERR: no profile named " + acme + " in " + where() + " (--profiles lists them)\n");
    EXPECT_EQ(server.requests().size(), 1u);

    EXPECT_EQ(written_.find(kKey), std::string::npos) << written_;
    EXPECT_EQ(written_.find("Beta-Key"), std::string::npos) << written_;
}

TEST_F(Profiles, TheKeyComesFromTheEnvironmentStandardInputOrTheTerminal) {
    struct Row {
        const char* source;
        std::string key;
    };
    const std::string viaStdin = name("stdin"), viaCrlf = name("crlf"), viaEnv = name("env");
    ASSERT_EQ(save(viaEnv, "prod", "id-env", "Env-Key").status, 0);
    auto piped = cliWithInput({"--profile-save", viaStdin, "--key-id", "id-stdin"}, "Stdin-Key\nnext line\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");  // no prompt when standard input is no console
    piped = cliWithInput({"--profile-save", viaCrlf, "--key-id", "id-crlf"}, "Crlf-Key\r\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    std::vector<std::pair<std::string, std::string>> expected{
        {viaEnv, basic("id-env", "Env-Key")},
        {viaStdin, basic("id-stdin", "Stdin-Key")},
        {viaCrlf, basic("id-crlf", "Crlf-Key")},
    };

    if (!testkit::underLauncher()) {
        // At a terminal the key is asked for on standard error and not shown as it is typed.
        const std::string viaTerminal = name("tty");
        const std::string prompt = "API key for profile " + viaTerminal + ": ";
        const auto typed = testkit::runProcessOnTerminal(argv({"--profile-save", viaTerminal, "--key-id", "id-tty"}),
                                                         prompt, "Typed-Key", environment({}));
        EXPECT_EQ(typed.status, 0) << typed.out;
        EXPECT_NE(typed.out.find(prompt), std::string::npos) << typed.out;
        EXPECT_EQ(typed.out.find("Typed-Key"), std::string::npos) << typed.out;
        EXPECT_NE(typed.out.find("Profile " + viaTerminal + " saved to " + where()), std::string::npos) << typed.out;
        expected.emplace_back(viaTerminal, basic("id-tty", "Typed-Key"));
    }

    for (const auto& [profile, authorization] : expected) {
        SCOPED_TRACE(profile);
        testkit::FakeServer server(e2e::kFakePort);
        server.enqueue({200, "<html>rendered</html>", "text/html"});
        const auto used = cli(render({"--profile", profile}));
        EXPECT_EQ(used.status, 0) << used.err;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), authorization);
    }
}

TEST_F(Profiles, AKeyThatIsNotGivenRightIsRefusedAndNothingIsSaved) {
    const std::string acme = name("acme");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    };
    const std::vector<Row> rows{
        {"no key at all",
         {"--profile-save", acme, "--key-id", "id"},
         "",
         2,
         "ERR: no API key given for profile " + acme + "\n"},
        {"an empty line",
         {"--profile-save", acme, "--key-id", "id"},
         "\n",
         2,
         "ERR: no API key given for profile " + acme + "\n"},
        {"the key on the command line",
         {"--profile-save", acme, "--key-id", "id", "--key", kKey},
         kKey + "\n",
         1,
         "ERR: --profile-save never takes the key from the command line: set BRISVAL_API_KEY, or type it when "
         "asked\n"},
        {"no key id",
         {"--profile-save", acme},
         kKey + "\n",
         2,
         "ERR: profile " + acme + " needs a key id: give --key-id\n"},
        {"a name that is none",
         {"--profile-save", "acme sp", "--key-id", "id"},
         kKey + "\n",
         1,
         "ERR: invalid profile name \"acme sp\": use 1 to 64 letters, digits, '.', '-' or '_'\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = cliWithInput(row.args, row.input);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    const auto listed = cli({"--profiles"});
    EXPECT_EQ(listed.out.find(acme), std::string::npos) << listed.out;
    if (!testkit::underLauncher()) {
        EXPECT_EQ(listed.out, "No profiles in ~/.config/brisval-cli/profiles\n");
    }
    // The key of the refused command line never comes back in a message.
    EXPECT_EQ(written_.find(kKey), std::string::npos) << written_;
}

TEST_F(Profiles, SwitchesWinOverTheProfileAndTheProfileOverTheEnvironment) {
    const std::string acme = name("acme");
    ASSERT_EQ(save(acme, "test", "profile-id", "Profile-Key").status, 0);
    struct Row {
        const char* name;
        std::vector<std::string> switches, env;
        std::string authorization, pathStart;
    };
    const std::vector<Row> rows{
        {"the profile over the environment",
         {"--profile", acme},
         {"BRISVAL_API_KEY_ID=env-id", "BRISVAL_API_KEY=Env-Key"},
         basic("profile-id", "Profile-Key"),
         "/api-test/"},
        {"switches over the profile",
         {"--profile", acme, "--env", "prod", "--key-id", "cli-id", "--key", "Cli-Key"},
         {},
         basic("cli-id", "Cli-Key"),
         "/api/"},
        {"an empty switch counts as not given",
         {"--profile", acme, "--key", ""},
         {},
         basic("profile-id", "Profile-Key"),
         "/api-test/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::FakeServer server(e2e::kFakePort);
        server.enqueue({200, "<html>rendered</html>", "text/html"});
        const auto r = cli(render(row.switches), row.env);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), row.authorization);
        EXPECT_TRUE(requests[0].target.starts_with(row.pathStart)) << requests[0].target;
    }
}

TEST_F(Profiles, ANameThatIsNoneIsAUsageProblemAndSendsNothing) {
    testkit::FakeServer server(e2e::kFakePort);
    const std::vector<std::string> names{"a b", "a;b", std::string(65, 'x'), "zła"};
    for (const std::string& bad : names) {
        SCOPED_TRACE(bad);
        const auto r = cli(render({"--profile", bad}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ERR: invalid profile name \"" + bad + "\": use 1 to 64 letters, digits, '.', '-' or '_'\n");
    }
    EXPECT_TRUE(server.requests().empty());
}

// Runs that save at once each keep their profile: none is lost to another's write.
TEST_F(Profiles, RunsSavingAtOnceLoseNoProfile) {
    constexpr int kRuns = 8;
    std::vector<std::string> profiles;
    for (int i = 0; i < kRuns; ++i) profiles.push_back(name(fmt::format("co{}", i)));
    std::vector<std::future<testkit::ProcessResult>> runs;
    for (const std::string& profile : profiles)
        runs.push_back(std::async(std::launch::async, [this, profile] { return save(profile); }));
    for (auto& run : runs) EXPECT_EQ(run.get().status, 0);
    const auto listed = cli({"--profiles"});
    for (const std::string& profile : profiles)
        EXPECT_NE(listed.out.find(profile + " "), std::string::npos) << profile << " in\n" << listed.out;
}

// The file on Linux: private as written, and refused with the line that mends it when another user
// could read or change it; mended so, it serves again.
TEST_F(Profiles, TheLinuxFileIsPrivateAndRefusedWhenOthersCouldReadIt) {
    if (testkit::underLauncher()) GTEST_SKIP() << "Windows keeps profiles in its Credential Manager";
    const std::string acme = name("acme");
    ASSERT_EQ(save(acme).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(storeFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((dir_ / ".config/brisval-cli").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    testkit::FakeServer server(e2e::kFakePort);
    ASSERT_EQ(::chmod(storeFile().c_str(), 0644), 0);
    const auto refused = cli(render({"--profile", acme}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "ERR: read profile " + acme + ": " + storeFile() +
                               " can be read or written by other users (mode 0644), so it is not used: chmod 600 " +
                               storeFile() + "\n");
    EXPECT_TRUE(server.requests().empty());

    ASSERT_EQ(::chmod(storeFile().c_str(), 0600), 0);
    server.enqueue({200, "<html>rendered</html>", "text/html"});
    const auto mended = cli(render({"--profile", acme}));
    EXPECT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
