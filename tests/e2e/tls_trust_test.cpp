// The service's certificate is checked against the CA certificates that the environment names
// (CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR) or else the system's own, and a run without any
// fails with its reason: checks are never turned off. Runs brisval-cli-tls, which calls an
// HTTPS server on kTlsPort whose certificate nobody trusts but the one the test names. The
// Windows executable reads Windows' certificate store, and wine checks no certificates at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ports.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/tls_server.hpp"
#include "util/file.hpp"

namespace {

const std::string kFailed = "ERR: 5005: Funkcja wygenerowała wyjątek\n";

class TlsTrust : public ::testing::Test {
protected:
    void SetUp() override {
        if (testkit::underLauncher()) GTEST_SKIP() << "Windows checks certificates against its own store";
        ASSERT_EQ(server_.startError(), "");
        ASSERT_TRUE(util::writeFile(dir_ / "invoice.xml", "<Faktura/>"));
    }

    // The command that renders an invoice.
    std::vector<std::string> command() const {
        return {testkit::buildPath("brisval-cli-tls"),
                "--key-id",
                "id",
                "--key",
                "k",
                "--invoice-visualize",
                "--in-file",
                dir_ / "invoice.xml",
                "--format",
                "html",
                "--out-file",
                dir_ / "out.html"};
    }
    // It run with settings ("SSL_CERT_FILE=...") and none of the other variables, nor a proxy.
    testkit::ProcessResult render(const std::vector<std::string>& settings) const {
        std::vector<std::string> env{"CURL_CA_BUNDLE=", "SSL_CERT_FILE=", "SSL_CERT_DIR=", "https_proxy=",
                                     "HTTPS_PROXY=",    "all_proxy=",     "ALL_PROXY="};
        for (const auto& s : settings) {
            const std::string name = s.substr(0, s.find('=') + 1);
            for (auto& e : env)
                if (e.starts_with(name)) e = s;
        }
        return testkit::runProcess(command(), dir_.path(), env);
    }

    testkit::TlsServer server_{e2e::kTlsPort};
    testkit::ScratchDir dir_;
};

TEST_F(TlsTrust, TheCertificatesThatTheEnvironmentNamesAreTrusted) {
    // A folder of certificates by hash, as SSL_CERT_DIR expects it.
    const std::string folder = dir_ / "certs";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(server_.certificate(), folder + "/service.pem");
    const auto rehash = testkit::runProcess({"/usr/bin/openssl", "rehash", folder});
    ASSERT_EQ(rehash.status, 0) << rehash.err;

    const std::vector<std::string> settings{"SSL_CERT_FILE=" + server_.certificate(),
                                            "CURL_CA_BUNDLE=" + server_.certificate(), "SSL_CERT_DIR=" + folder};
    int requests = 0;
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting);
        std::filesystem::remove(dir_ / "out.html");
        const auto r = render({setting});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(util::readFile(dir_ / "out.html").value_or("none"), "<html>rendered</html>");
        EXPECT_EQ(server_.requests(), ++requests);
    }
}

TEST_F(TlsTrust, AnythingElseIsRefusedWithItsReason) {
    const std::string missing = dir_ / "no-such.pem";
    struct Case {
        std::vector<std::string> env;
        std::string cause;  // the whole second line, or a part of it where the TLS library words it
        bool exact;
    };
    const Case cases[] = {
        // The system's own CAs, which do not know the server's certificate.
        {{}, "certificate", false},
        {{"SSL_CERT_FILE=" + missing},
         "  cause: SSL_CERT_FILE names " + missing + ": no such file or directory\n",
         true},
        {{"CURL_CA_BUNDLE=" + dir_.path()},
         "  cause: CURL_CA_BUNDLE names " + dir_.path() + ": a folder, not a file\n",
         true},
        {{"SSL_CERT_DIR=" + missing}, "  cause: SSL_CERT_DIR names " + missing + ": not a folder\n", true},
        // Each folder of a list must be one.
        {{"SSL_CERT_DIR=/etc/ssl/certs:" + missing},
         "  cause: SSL_CERT_DIR names " + missing + ": not a folder\n",
         true},
        // A named file wins over the system's CAs, and does not trust the server either.
        {{"SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt"}, "certificate", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.empty() ? "system" : c.env[0]);
        const auto r = render(c.env);
        EXPECT_EQ(r.status, 2);
        ASSERT_TRUE(r.err.starts_with(kFailed)) << r.err;
        if (c.exact) EXPECT_EQ(r.err.substr(kFailed.size()), c.cause);
        else EXPECT_NE(r.err.find(c.cause, kFailed.size()), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.html"));
    }
    EXPECT_EQ(server_.requests(), 0);
}

TEST_F(TlsTrust, ASystemWithoutCertificatesSaysSo) {
    // The system's places hidden under empty folders, in a mount namespace of the run's own.
    const std::string script =
        "for d in /etc/ssl /etc/pki; do [ -d \"$d\" ] && { mount -t tmpfs none \"$d\" || exit 1; }; done; exec \"$@\"";
    const auto probe = testkit::runProcess({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh", "/bin/true"});
    if (probe.status != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;

    std::vector<std::string> argv{"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh"};
    const auto cmd = command();
    argv.insert(argv.end(), cmd.begin(), cmd.end());
    const auto r = testkit::runProcess(argv, dir_.path(), {"CURL_CA_BUNDLE=", "SSL_CERT_FILE=", "SSL_CERT_DIR="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              kFailed +
                  "  cause: no CA certificates to check the service's certificate: none of "
                  "/etc/ssl/certs/ca-certificates.crt, /etc/pki/tls/certs/ca-bundle.crt, "
                  "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem, /etc/ssl/ca-bundle.pem, /etc/ssl/cert.pem, "
                  "/etc/ssl/certs, /etc/pki/tls/certs is there; SSL_CERT_FILE or SSL_CERT_DIR can name them\n");
    EXPECT_EQ(server_.requests(), 0);
}

}  // namespace
