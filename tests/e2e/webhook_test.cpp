// --webhook URL end to end: the run's report POSTed to a receiver when the run has ended (once
// for a run of many companies), a receiver that fails or is not there (the run's files stay, the
// status is 2 with an ERR line, the report says it did not go), --retry, plain HTTP refused
// elsewhere than this machine, and HTTPS verified against the CA certificates the environment
// names (Linux: wine checks no certificates).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "ports.hpp"
#include "sandbox_suite.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/report_schema.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/tls_server.hpp"

namespace {

using downloads_e2e::slurp;
using downloads_e2e::utcDate;
using nlohmann::json;
using testkit::exePath;
using testkit::ScratchDir;

// The receivers take the ports right after kTlsPort, one for plain HTTP and another for HTTPS, so
// that they collide neither with it nor with each other.
constexpr int kReceiverPort = e2e::kTlsPort + 1;
constexpr int kHttpsReceiverPort = e2e::kTlsPort + 2;

// Two servers take part: the sandbox service set up by the base class, from which the program
// downloads, and receiver_, which records what the program posts to its webhook.
class Webhook : public e2e::SandboxSuite {
protected:
    // A fatal failure inside the base SetUp only returns from that function; the macro makes this
    // one stop as well. The port check then catches a receiver that did not start.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SandboxSuite::SetUp());
        ASSERT_GT(receiver_.port(), 0);
    }

    // Settings and journal are put in the scratch directory, so a run neither reads nor changes
    // those of the person running the tests. TZ=UTC makes the program's days agree with utcDate.
    testkit::ProcessResult cli(std::vector<std::string> args, std::vector<std::string> env = {}) const {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        env.insert(env.end(), {"TZ=UTC", "XDG_CONFIG_HOME=" + (dir_ / "config"), "BRISVAL_API_KEY_ID=",
                               "BRISVAL_JOURNAL=" + exePath(dir_ / "journal.sqlite3")});
        return testkit::runProcess(args, dir_.path(), env);
    }
    // A download of the sandbox's invoices with args added.
    testkit::ProcessResult download(std::vector<std::string> more, std::vector<std::string> env = {}) const {
        std::vector<std::string> args{"--download-invoices", "--key-id", "demo", "--key", "demo-key", "--range-from",
                                      utcDate(-90), "--range-to", utcDate(0), "--out-dir", exePath(dir_ / "out")};
        args.insert(args.end(), more.begin(), more.end());
        return cli(args, std::move(env));
    }
    // The default path carries a recognisable token, so that a test can search the report for it.
    std::string hook(const std::string& path = "/hook/secret-token") const {
        return fmt::format("http://127.0.0.1:{}{}", kReceiverPort, path);
    }
    // The form in which the program shows a webhook in messages and reports: scheme, host and port
    // stay, the path becomes "/...".
    std::string shownHook() const { return fmt::format("http://127.0.0.1:{}/...", kReceiverPort); }
    // Checks the file against the report schema first, without stopping the test. A file that
    // cannot be read is parsed as empty text and gives a discarded value, not an exception.
    json report() const {
        EXPECT_EQ(testkit::reportSchemaProblems(dir_ / "report.json"), "");
        return json::parse(slurp(dir_ / "report.json").value_or(""), nullptr, false);
    }

    testkit::FakeServer receiver_{kReceiverPort};
    ScratchDir dir_;
};

TEST_F(Webhook, TheReportIsPostedWhenTheRunEnds) {
    const auto r = download({"--webhook", hook(), "--report", exePath(dir_ / "report.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto got = receiver_.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/hook/secret-token");
    EXPECT_EQ(got[0].header("Content-Type"), "application/json");
    const json posted = json::parse(got[0].body, nullptr, false);
    // Fatal because the lookups by key below need an object; the raw body is printed to show what
    // came instead.
    ASSERT_TRUE(posted.is_object()) << got[0].body;
    const json written = report();
    // The report as the run ended, before it knew of its messages; the written one says it went.
    EXPECT_EQ(posted["exitStatus"], 0);
    EXPECT_EQ(posted["job"], written["job"]);
    EXPECT_EQ(posted["invoices"], written["invoices"]);
    // Without this, the equality above would also hold for two empty lists and prove nothing.
    EXPECT_FALSE(posted["invoices"].empty());
    EXPECT_EQ(posted["messages"], json::array());
    // The extra parentheses are needed: the preprocessor does not group by braces, so the commas
    // inside would split this into too many macro arguments.
    EXPECT_EQ(written["messages"],
              (json::array({{{"kind", "webhook"}, {"to", shownHook()}, {"sent", true}, {"error", nullptr}}})));
    // The address's path is its secret: it is in no report.
    EXPECT_EQ(slurp(dir_ / "report.json").value_or("").find("secret-token"), std::string::npos);
}

TEST_F(Webhook, WithoutAReportFileTheReportIsPostedStill) {
    const auto r = download({"--webhook", hook()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = receiver_.requests();
    ASSERT_EQ(got.size(), 1u);
    const json posted = json::parse(got[0].body, nullptr, false);
    EXPECT_EQ(posted["command"], "--download-invoices");
    EXPECT_FALSE(posted["invoices"].empty());
}

TEST_F(Webhook, EachWebhookOnceInOrder) {
    // Built without a port, unlike receiver_, so its address has to be asked for with port().
    testkit::FakeServer second;
    const std::string other = fmt::format("http://localhost:{}/other", second.port());
    // Three options but two addresses: the repeated one must be posted to once, so each server
    // expects a single request.
    const auto r = download({"--webhook", hook(), "--webhook", other, "--webhook", hook()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(receiver_.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 1u);
}

TEST_F(Webhook, AReceiverThatFailsUndoesNothingOfTheRun) {
    // Set as the default answer and not queued once, so that the repeated attempt meets the same
    // failure.
    receiver_.setDefault({500, "down"});
    const auto r = download({"--webhook", hook(), "--retry", "1", "--report", exePath(dir_ / "report.json")});
    EXPECT_EQ(r.status, 2);
    // Tried again once, as --retry asked, then told.
    EXPECT_EQ(receiver_.requests().size(), 2u);
    // The text is searched only up to the length of the wait, which is left open.
    EXPECT_NE(r.out.find("Service error (500): retrying in "), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.ends_with("ERR: webhook " + shownHook() + ": answered 500\n")) << r.err;
    const json written = report();
    // The written report already holds the failed message and the status it led to, so it must be
    // written after the attempts to post. The posted one in the first test still has an empty
    // messages list.
    EXPECT_EQ(written["exitStatus"], 2);
    EXPECT_EQ(written["error"]["message"], "webhook " + shownHook() + ": answered 500");
    EXPECT_EQ(written["messages"], (json::array({{{"kind", "webhook"},
                                                  {"to", shownHook()},
                                                  {"sent", false},
                                                  {"error", "answered 500"}}})));
    // Every invoice the run saved is there.
    ASSERT_FALSE(written["invoices"].empty());
    for (const json& invoice : written["invoices"])
        EXPECT_TRUE(slurp(downloads_e2e::hostPath(invoice["file"])).has_value()) << invoice;
}

TEST_F(Webhook, AReceiverThatIsNotThere) {
    const testkit::ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    const std::string url = fmt::format("http://127.0.0.1:{}/x", closed.port());
    // The dead address comes first on purpose of the check below: if a failure ended the sending,
    // the working receiver would get nothing.
    const auto r = download({"--webhook", url, "--webhook", hook(), "--report", exePath(dir_ / "report.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(fmt::format("ERR: webhook http://127.0.0.1:{}/...: ", closed.port())), std::string::npos)
        << r.err;
    // The one that cannot go keeps none of the others from going.
    EXPECT_EQ(receiver_.requests().size(), 1u);
    const json written = report();
    ASSERT_EQ(written["messages"].size(), 2u);
    EXPECT_EQ(written["messages"][0]["sent"], false);
    // Only the type is checked, as the wording of a failed connection is not fixed by this test.
    EXPECT_TRUE(written["messages"][0]["error"].is_string());
    EXPECT_EQ(written["messages"][1]["sent"], true);
}

TEST_F(Webhook, PlainHttpGoesOnlyToThisMachine) {
    // The refusal concerns the message alone: the invoices are still downloaded and reported,
    // while the status becomes 2. The error must not reveal the path, so the word "secret" is
    // searched for in it.
    const auto r = download({"--webhook", "http://hooks.example.com/secret", "--report", exePath(dir_ / "report.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.ends_with("ERR: webhook http://hooks.example.com/...: use https (plain http only to localhost)\n"))
        << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    EXPECT_EQ(report()["invoices"].empty(), false);
}

// A run for many companies tells of them all once, when the last has ended.
TEST_F(Webhook, ARunForManyPostsOnce) {
    // The process id in the names keeps test processes that run at the same time from using the
    // same profiles: process 4321 would save acme-4321 and beta-4321.
    const std::string acme = fmt::format("acme-{}", ::getpid()), beta = fmt::format("beta-{}", ::getpid());
    for (const auto& name : {acme, beta})
        ASSERT_EQ(cli({"--profile-save", name, "--key-id", "demo"}, {"BRISVAL_API_KEY=demo-key"}).status, 0);
    // The profiles go in as one list separated by commas. "{profile}" is joined on as plain text
    // and reaches the program as it stands, which is to put each company's files in a directory of
    // its own.
    const auto r = cli({"--download-invoices", "--profile", acme + "," + beta, "--range-from", utcDate(-90),
                        "--range-to", utcDate(0), "--out-dir", exePath(dir_ / "out") + "/{profile}", "--webhook",
                        hook()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto got = receiver_.requests();
    ASSERT_EQ(got.size(), 1u);
    const json posted = json::parse(got[0].body, nullptr, false);
    // The reports of the single runs are nested under companies, in the order in which --profile
    // named them, so index 0 is acme.
    ASSERT_EQ(posted["companies"].size(), 2u);
    EXPECT_EQ(posted["companies"][0]["profile"], acme);
    EXPECT_FALSE(posted["companies"][0]["report"]["invoices"].empty());
}

// The receiver's certificate is verified: one that nobody trusts stops the message, the same
// trusted (SSL_CERT_FILE) lets it go.
TEST(WebhookTls, TheReceiversCertificateIsVerified) {
    if (testkit::underLauncher()) GTEST_SKIP() << "wine checks no certificates";
    // This test has no fixture and starts its own sandbox; the variable has to live to the end of
    // the test, since both runs download from it.
    auto sandbox = e2e::startOnSandboxPort({"--ready-after", "0"});
    ASSERT_TRUE(sandbox) << sandbox.error().message();
    testkit::TlsServer receiver(kHttpsReceiverPort);
    ASSERT_EQ(receiver.startError(), "");
    const ScratchDir dir;
    const std::string url = fmt::format("https://127.0.0.1:{}/hook", kHttpsReceiverPort);
    // The two runs differ only in the file of trusted certificates. The other variables that can
    // name certificates are overridden with empty values, so that those inherited from the
    // environment cannot decide the result.
    const auto run = [&](const std::string& trust) {
        return testkit::runProcess({testkit::buildPath("brisval-cli-sandbox"), "--download-metadata", "--key-id",
                                    "demo", "--key", "demo-key", "--range-from", utcDate(-30), "--range-to",
                                    utcDate(0), "--format", "json", "--out-file", dir / "m.json", "--webhook", url},
                                   dir.path(),
                                   {"TZ=UTC", "BRISVAL_JOURNAL=" + (dir / "journal.sqlite3"),
                                    "XDG_CONFIG_HOME=" + (dir / "config"), "CURL_CA_BUNDLE=", "SSL_CERT_DIR=",
                                    "SSL_CERT_FILE=" + trust});
    };
    // The system's list does not include the test receiver's certificate, so the handshake fails.
    const auto untrusted = run("/etc/ssl/certs/ca-certificates.crt");
    EXPECT_EQ(untrusted.status, 2);
    EXPECT_NE(untrusted.err.find(fmt::format("ERR: webhook https://127.0.0.1:{}/...: ", kHttpsReceiverPort)),
              std::string::npos)
        << untrusted.err;
    // The refusal comes before any HTTP request, so nothing of the report has reached the
    // receiver.
    EXPECT_EQ(receiver.requests(), 0);
    // The receiver's own certificate is now the trusted file. The count of 1 below covers both
    // runs, so it belongs to this one alone.
    const auto trusted = run(receiver.certificate());
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_EQ(receiver.requests(), 1);
}

}  // namespace
