// A failure that the error line cannot explain (no answer from the service, a proxy that
// refused) is explained on a second line, "  cause: ...", which never shows the proxy's
// password. The first line stays what scripts read. Runs brisval-cli-fake, which calls
// 127.0.0.1 on kFakePort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ports.hpp"
#include "samples.hpp"
#include "testkit/auth_proxy.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/slow_peer.hpp"

namespace {

using e2e::sample;

// Each call gets its own scratch directory, which goes away on return together with any
// invoice.pdf, so callers can judge a run only by its status and its two output streams.
testkit::ProcessResult render(const std::vector<std::string>& extra, const std::vector<std::string>& env = {}) {
    testkit::ScratchDir dir;
    std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake"),
                                  "--key-id",
                                  "id",
                                  "--key",
                                  "Key-Sekret-4",
                                  "--invoice-visualize",
                                  "--in-file",
                                  sample("invoice.xml"),
                                  "--format",
                                  "pdf",
                                  "--out-file",
                                  "invoice.pdf"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The proxy variables are blanked so that a proxy set in the shell that starts the tests does
    // not take over the call to 127.0.0.1.
    std::vector<std::string> environment{"http_proxy=", "all_proxy=", "ALL_PROXY="};
    environment.insert(environment.end(), env.begin(), env.end());
    return testkit::runProcess(argv, dir.path(), environment);
}

TEST(FailureCauses, SecondLineSaysWhy) {
    // Nothing listens on the fake service's port here.
    auto r = render({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ERR: 5005: Funkcja wygenerowała wyjątek\n"
              "  cause: could not connect to " +
                  e2e::fakeHost() + ": connection refused\n");

    // The user name matches and only the password differs, so the proxy itself refuses with 407.
    // An answer did arrive, hence 5004 here and 5005 above.
    testkit::AuthProxy proxy("proxyuser", "Proxy-Pw-5");
    const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
    r = render({"--proxy", "http://proxyuser:Wrong-Pw-6@" + at});
    EXPECT_EQ(r.status, 2);
    // Comparing the whole text also proves that neither password reaches standard error; a search
    // for the cause alone would not.
    EXPECT_EQ(r.err,
              "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format\n"
              "  cause: the proxy " +
                  at + " refused the credentials (407)\n");
    EXPECT_EQ(r.out.find("Done"), std::string::npos);
}

TEST(FailureCauses, AServiceThatStallsEndsTheRunWithinTheLimit) {
    testkit::SlowPeer silent(e2e::kFakePort);
    // If the port could not be taken, the run below would meet something other than the silent
    // peer.
    ASSERT_EQ(silent.startError(), "");
    auto r = render({}, {"BRISVAL_STALL_SECONDS=2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ERR: 5005: Funkcja wygenerowała wyjątek\n"
              "  cause: nothing came from " +
                  e2e::fakeHost() + " for 2 seconds\n");

    // 0 and 604801 lie just outside the range; "2s" and " 2" show that the whole value must be a
    // number, with no unit and no leading space.
    for (const std::string bad : {"0", "-5", "soon", "2s", " 2", "604801"}) {
        SCOPED_TRACE(bad);
        r = render({}, {"BRISVAL_STALL_SECONDS=" + bad});
        EXPECT_EQ(r.status, 2);
        // A refused setting gives this one line, without an error code or a cause.
        EXPECT_EQ(r.err, "ERR: BRISVAL_STALL_SECONDS must be a number of seconds from 1 to 604800: \"" + bad + "\"\n");
    }
}

}  // namespace
