// What the program must never give away or give up: the API key identifier and key appear on
// no stream and in no file of a run, whether it succeeds or fails; the password of a proxy
// appears in no error line; the temporary files of document answers are gone at the end.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ports.hpp"
#include "samples.hpp"
#include "sandbox_suite.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"

namespace {

using e2e::sample;

const std::string kKeyId = "kid-7Hq2Zx";
const std::string kKey = "Sekret-Kx81-Qp0w";

using Scratch = testkit::ScratchDir;

// Where a run in scratch keeps its temporary files: scratch/tmp (TMPDIR), or under wine the
// Temp directory of the wine prefix (wine gives a Windows program that one, not TMPDIR, and
// keeps files of its own in TMPDIR).
std::string programTempDir(const std::string& scratch) {
    if (!testkit::underLauncher()) return scratch + "/tmp";
    const passwd* user = ::getpwuid(::getuid());
    const char* prefix = std::getenv("WINEPREFIX");
    return std::string(prefix != nullptr ? prefix : "") + "/drive_c/users/" + (user != nullptr ? user->pw_name : "") +
           "/Temp";
}

// The names in a directory, sorted; none when it does not exist.
std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The texts that would give the credentials away: each alone, and the Authorization value.
std::vector<std::string> secretsOf(const std::string& id, const std::string& key) {
    return {id, key, util::base64Encode(id + ":" + key)};
}

// Every secret that occurs in the text or in a file below dir, with where it was found.
std::vector<std::string> leaks(const std::vector<std::string>& secrets, const testkit::ProcessResult& r,
                               const std::string& dir) {
    std::vector<std::string> found;
    const auto scan = [&](const std::string& where, const std::string& text) {
        for (const auto& s : secrets)
            if (text.find(s) != std::string::npos) found.push_back(s + " in " + where);
    };
    scan("stdout", r.out);
    scan("stderr", r.err);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        auto bytes = util::readFile(it->path().string());
        if (bytes) scan(it->path().string(), *bytes);
    }
    return found;
}

// All six commands, with their outputs below {dir}.
std::vector<std::vector<std::string>> everyCommand(const std::string& zip, const std::string& day) {
    return {
        {"--upload-invoice", "--in-file", sample("invoice.xml"), "--out-file", "{dir}/upo.xml"},
        {"--upload-batch", "--in-file", zip, "--out-file", "{dir}/batch-upo.xml"},
        {"--download-metadata", "--range-from", day, "--range-to", day, "--format", "json", "--out-file",
         "{dir}/meta.json"},
        {"--download-invoices", "--range-from", day, "--range-to", day, "--format", "html", "--out-dir",
         "{dir}/invoices"},
        {"--invoice-visualize", "--in-file", sample("invoice.xml"), "--format", "html", "--out-file",
         "{dir}/invoice.html"},
        {"--upo-visualize", "--in-file", sample("upo.xml"), "--format", "pdf", "--out-file", "{dir}/upo.pdf"},
    };
}

std::vector<std::string> withDir(std::vector<std::string> args, const std::string& dir) {
    for (auto& a : args)
        if (a.starts_with("{dir}")) a = dir + a.substr(5);
    return args;
}

// The sandbox knows the credentials of these tests only.
class Security : public e2e::SandboxSuite {
protected:
    static void SetUpTestSuite() { startSandbox({"--ready-after", "0", "--key-id", kKeyId, "--key", kKey}); }

    // brisval-cli-sandbox in scratch, with its temporary files kept in scratch/tmp.
    static testkit::ProcessResult run(const std::vector<std::string>& args, const std::string& scratch) {
        std::filesystem::create_directories(scratch + "/tmp");
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-sandbox")};
        argv.insert(argv.end(), args.begin(), args.end());
        return testkit::runProcess(argv, scratch, {"TZ=Europe/Warsaw", "TMPDIR=" + scratch + "/tmp"});
    }

    std::string zip(const std::string& dir) {
        const std::string path = dir + "/batch.zip";
        const auto made = testkit::runProcess({"/usr/bin/python3", "-c",
                                               "import sys, zipfile\n"
                                               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                               "    z.write(sys.argv[2], 'invoice-1.xml')\n",
                                               path, sample("batch/invoice-1.xml")});
        EXPECT_EQ(made.status, 0) << made.err;
        return path;
    }

    // The day, in the service's zone, of the latest stored invoice.
    std::string busyDay() {
        auto stored = sandbox_->invoices();
        if (!stored || stored->empty()) return "2026-01-01";
        return (*stored)[stored->size() - 1].value("acquisitionDate", "").substr(0, 10);
    }
};

TEST_F(Security, CredentialsAppearNowhereOnSuccess) {
    Scratch inputs;
    const std::string batch = zip(inputs.path());
    for (const auto& command : everyCommand(batch, busyDay())) {
        SCOPED_TRACE(command[0]);
        Scratch dir;
        std::vector<std::string> args{"--key-id", kKeyId, "--key", kKey};
        const auto rest = withDir(command, dir.path());
        args.insert(args.end(), rest.begin(), rest.end());
        const auto tempBefore = entriesOf(programTempDir(dir.path()));
        const auto r = run(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(leaks(secretsOf(kKeyId, kKey), r, dir.path()), std::vector<std::string>{});
        // The temporary files of document answers are deleted before the run ends.
        EXPECT_EQ(entriesOf(programTempDir(dir.path())), tempBefore);
    }
}

TEST_F(Security, RejectedCredentialsAppearNowhere) {
    const std::string wrongKey = "Wr0ng-Key-Zz93";
    Scratch inputs;
    const std::string batch = zip(inputs.path());
    for (const auto& command : everyCommand(batch, busyDay())) {
        SCOPED_TRACE(command[0]);
        Scratch dir;
        std::vector<std::string> args{"--key-id", kKeyId, "--key", wrongKey};
        const auto rest = withDir(command, dir.path());
        args.insert(args.end(), rest.begin(), rest.end());
        const auto r = run(args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ERR: Unauthorized (code: 401): missing or wrong API key identifier or key\n");
        EXPECT_EQ(leaks(secretsOf(kKeyId, wrongKey), r, dir.path()), std::vector<std::string>{});
    }
}

// The proxy's user name and password: not in the error line, whichever way the proxy fails.
TEST_F(Security, ProxyPasswordStaysOutOfErrorLines) {
    const testkit::ClosedPort deadPort;
    const std::string closed = "http://proxyuser:s3cret-Pw@127.0.0.1:" + std::to_string(deadPort.port());
    testkit::FakeServer demanding;  // a proxy that wants other credentials
    testkit::Reply wantsAuth(407, "<html>Proxy Authentication Required</html>", "text/html");
    wantsAuth.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"proxy\"");
    demanding.setDefault(wantsAuth);
    const std::string refusing = "http://proxyuser:s3cret-Pw@127.0.0.1:" + std::to_string(demanding.port());
    const std::vector<std::string> proxies{
        closed,
        refusing,
        "http://proxyuser:s3cret-Pw@",                  // no host
        "proxyuser:s3cret-Pw@127.0.0.1:3128",           // no scheme
        "http://proxyuser:s3cret-Pw@[::1:3128",         // not a URL
        "socks9://proxyuser:s3cret-Pw@127.0.0.1:3128",  // a scheme nobody speaks
    };
    Scratch inputs;
    const std::string batch = zip(inputs.path());
    for (const auto& proxy : proxies) {
        for (const auto& command : everyCommand(batch, busyDay())) {
            SCOPED_TRACE(proxy + " " + command[0]);
            Scratch dir;
            std::vector<std::string> args{"--key-id", kKeyId, "--key", kKey, "--proxy", proxy};
            const auto rest = withDir(command, dir.path());
            args.insert(args.end(), rest.begin(), rest.end());
            const auto r = run(args, dir.path());
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_TRUE(r.err.starts_with("ERR: ")) << r.err;
            // The error line, and the line of its cause where there is one.
            const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
            EXPECT_TRUE(lines == 1 || (lines == 2 && r.err.find("\n  cause: ") != std::string::npos)) << r.err;
            EXPECT_EQ(leaks({"s3cret-Pw", "proxyuser", util::base64Encode("proxyuser:s3cret-Pw")}, r, dir.path()),
                      std::vector<std::string>{});
            EXPECT_EQ(r.out.find("Done"), std::string::npos);
        }
    }
    // The proxy was asked for the service's own addresses, with the proxy's credentials.
    ASSERT_FALSE(demanding.requests().empty());
    for (const auto& request : demanding.requests()) {
        EXPECT_TRUE(request.target.starts_with("http://" + e2e::sandboxHost() + "/api/")) << request.target;
        EXPECT_EQ(request.header("Proxy-Authorization"), "Basic " + util::base64Encode("proxyuser:s3cret-Pw"));
    }
}

// The credentials never travel in the request target or a query, only in the header.
TEST_F(Security, CredentialsTravelOnlyInTheAuthorizationHeader) {
    Scratch dir;
    const auto r = run({"--key-id", kKeyId, "--key", kKey, "--invoice-visualize", "--in-file", sample("invoice.xml"),
                        "--format", "html", "--out-file", dir.path() + "/invoice.html"},
                       dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto log = sandbox_->received();
    ASSERT_TRUE(log);
    ASSERT_FALSE(log->empty());
    const auto& last = log->back();
    EXPECT_EQ(last["authorization"], "valid");
    EXPECT_EQ(last["path"].get<std::string>().find(kKey), std::string::npos);
    EXPECT_EQ(last["bodyBase64"].get<std::string>().find(util::base64Encode(kKeyId + ":" + kKey)), std::string::npos);
    ASSERT_TRUE(last["body"].is_string());
    EXPECT_EQ(last["body"].get<std::string>().find(kKey), std::string::npos);
}

}  // namespace
