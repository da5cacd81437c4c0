// The API key and its identifier may come from the environment (BRISVAL_API_KEY,
// BRISVAL_API_KEY_ID) instead of the command line, where every user of the machine could
// read them; a switch with a value on the command line wins, an empty one counts as not
// given. Runs brisval-cli-fake against a fake service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports.hpp"
#include "samples.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"

namespace {

using e2e::sample;

TEST(ApiKeyEnvironment, SwitchesWinOverTheEnvironment) {
    const std::string missing = "ERR: required parameters are missing (env, key-id or key)\n";
    const struct {
        const char* name;
        std::vector<std::string> switches, env;
        std::string id, key;  // the credentials the service sees; empty: none sent
    } cases[] = {
        {"both from the environment",
         {},
         {"BRISVAL_API_KEY_ID=env-id", "BRISVAL_API_KEY=Env-Key-93"},
         "env-id",
         "Env-Key-93"},
        {"switches win",
         {"--key-id", "cli-id", "--key", "Cli-Key-11"},
         {"BRISVAL_API_KEY_ID=env-id", "BRISVAL_API_KEY=Env-Key-93"},
         "cli-id",
         "Cli-Key-11"},
        {"id by switch, key from the environment",
         {"--key-id", "cli-id"},
         {"BRISVAL_API_KEY_ID=", "BRISVAL_API_KEY=Env-Key-93"},
         "cli-id",
         "Env-Key-93"},
        {"an empty switch counts as not given",
         {"--key-id", "", "--key", ""},
         {"BRISVAL_API_KEY_ID=env-id", "BRISVAL_API_KEY=Env-Key-93"},
         "env-id",
         "Env-Key-93"},
        {"neither", {}, {"BRISVAL_API_KEY_ID=", "BRISVAL_API_KEY="}, "", ""},
        {"key missing everywhere", {"--key-id", "cli-id"}, {"BRISVAL_API_KEY_ID=env-id", "BRISVAL_API_KEY="}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::FakeServer server(e2e::kFakePort);
        server.enqueue({200, "<html>rendered</html>", "text/html"});
        testkit::ScratchDir dir;
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake")};
        argv.insert(argv.end(), c.switches.begin(), c.switches.end());
        const std::vector<std::string> command{"--upo-visualize", "--in-file", sample("upo.xml"), "--format", "html",
                                               "--out-file",      "upo.html"};
        argv.insert(argv.end(), command.begin(), command.end());
        const auto r = testkit::runProcess(argv, dir.path(), c.env);
        const auto requests = server.requests();
        if (c.key.empty()) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, missing);
            EXPECT_TRUE(requests.empty());
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), "Basic " + util::base64Encode(c.id + ":" + c.key));
        // The key reaches the service and nothing else.
        for (const std::string& secret : {c.key, util::base64Encode(c.id + ":" + c.key)}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos);
            EXPECT_EQ(r.err.find(secret), std::string::npos);
            EXPECT_EQ(util::readFile(dir.path() + "/upo.html").value_or("").find(secret), std::string::npos);
        }
    }
}

}  // namespace
