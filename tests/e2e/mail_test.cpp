// --mail-save and --mail-to end to end against a real mail server (Debian's python3-aiosmtpd,
// testkit/smtp_server.py) with STARTTLS, TLS from the start or neither, and AUTH: every message
// it takes is parsed with Python's email package and checked (envelope, headers, parts, the
// page), and the password is in none, nor in the report or on the console. A server that refuses
// the login, drops the connection or is not there undoes nothing of the run: status 2, an ERR
// line, the report says the mail did not go. Certificates are checked on Linux only (wine
// checks none).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "ports.hpp"
#include "sandbox_suite.hpp"
#include "testkit/closed_port.hpp"
#include "testkit/process.hpp"
#include "testkit/report_schema.hpp"
#include "testkit/scratch_dir.hpp"
#include "testkit/smtp_server.hpp"
#include "util/file.hpp"
#include "util/sha256.hpp"

namespace {

using downloads_e2e::slurp;
using downloads_e2e::utcDate;
using nlohmann::json;
using testkit::exePath;
using testkit::ScratchDir;

constexpr int kSmtpPort = e2e::kTlsPort + 3;
const std::string kPassword = "s3cret-Pw";
const std::string kTo = "anna@example.com,jan@example.com";

class Mail : public e2e::SandboxSuite {
protected:
    testkit::ProcessResult cli(std::vector<std::string> args, const testkit::SmtpServer& server,
                               std::vector<std::string> env = {}) const {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        env.insert(env.end(), {"TZ=UTC", "XDG_CONFIG_HOME=" + (dir_ / "config"), "BRISVAL_API_KEY_ID=",
                               "BRISVAL_JOURNAL=" + exePath(dir_ / "journal.sqlite3"), "CURL_CA_BUNDLE=",
                               "SSL_CERT_DIR=", "SSL_CERT_FILE=" + server.certificate()});
        return testkit::runProcess(args, dir_.path(), env);
    }
    testkit::ProcessResult save(const testkit::SmtpServer& server, const std::string& url,
                                const std::string& user = "office") const {
        std::vector<std::string> args{"--mail-save", "--smtp", url, "--mail-from", "biuro@example.com"};
        if (!user.empty()) args.insert(args.end(), {"--smtp-user", user});
        return cli(args, server, {"BRISVAL_SMTP_PASSWORD=" + kPassword});
    }
    // A download of the sandbox's invoices, mailed to kTo, with its report and page.
    testkit::ProcessResult download(const testkit::SmtpServer& server, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--download-invoices", "--key-id", "demo", "--key", "demo-key", "--range-from",
                                      utcDate(-90), "--range-to", utcDate(0), "--out-dir", exePath(dir_ / "out"),
                                      "--mail-to", kTo, "--report", exePath(dir_ / "report.json"), "--report",
                                      exePath(dir_ / "night.html")};
        args.insert(args.end(), more.begin(), more.end());
        return cli(args, server);
    }
    json report() const {
        EXPECT_EQ(testkit::reportSchemaProblems(dir_ / "report.json"), "");
        const std::string text = slurp(dir_ / "report.json").value_or("");
        EXPECT_EQ(text.find(kPassword), std::string::npos);
        return json::parse(text, nullptr, false);
    }
    std::string url(const char* scheme) const { return fmt::format("{}://127.0.0.1:{}", scheme, kSmtpPort); }
    // A failed mail: status 2 with its ERR line, the files kept, and the report saying so.
    void expectNotSent(const testkit::ProcessResult& r, const std::string& cause) const {
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("ERR: mail " + kTo + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
        const json written = report();
        ASSERT_EQ(written["messages"].size(), 1u);
        EXPECT_EQ(written["messages"][0]["kind"], "mail");
        EXPECT_EQ(written["messages"][0]["to"], kTo);
        EXPECT_EQ(written["messages"][0]["sent"], false);
        ASSERT_FALSE(written["invoices"].empty());
        for (const json& invoice : written["invoices"])
            EXPECT_TRUE(slurp(downloads_e2e::hostPath(invoice["file"])).has_value()) << invoice;
    }

    ScratchDir dir_;
};

// The message as the email package read it: envelope, headers, the plain text and the page.
void expectMorningMail(const json& m, const std::string& page, const json& written, bool tls) {
    EXPECT_EQ(m["mailFrom"], "biuro@example.com");
    EXPECT_EQ(m["rcptTos"], (json{"anna@example.com", "jan@example.com"}));
    EXPECT_EQ(m["tls"], tls);
    EXPECT_EQ(m["from"], "biuro@example.com");
    EXPECT_EQ(m["to"], "anna@example.com, jan@example.com");
    EXPECT_EQ(m["defects"], json::array());
    EXPECT_EQ(m["mimeVersion"], "1.0");
    EXPECT_EQ(m["passwordInMessage"], false);
    const std::string date = written["startedAt"].get<std::string>().substr(0, 10);
    EXPECT_EQ(m["subject"], fmt::format("KSeF {}: {} new invoices", date, written["invoices"].size()));
    EXPECT_TRUE(m["date"].get<std::string>().ends_with("+0000")) << m["date"];
    const json& parts = m["parts"];
    ASSERT_EQ(parts.size(), 4u) << parts;
    EXPECT_EQ(parts[0]["type"], "multipart/mixed");
    EXPECT_EQ(parts[1]["type"], "multipart/alternative");
    EXPECT_EQ(parts[2]["type"], "text/plain");
    EXPECT_EQ(parts[2]["charset"], "utf-8");
    EXPECT_EQ(parts[3]["type"], "text/html");
    EXPECT_EQ(parts[3]["charset"], "utf-8");
    const std::string text = parts[2]["text"];
    EXPECT_TRUE(text.starts_with(m["subject"].get<std::string>() + "\n")) << text;
    for (const json& invoice : written["invoices"])
        EXPECT_NE(text.find(invoice["file"].get<std::string>()), std::string::npos) << text;
    // The body is the morning page itself, its lines ended as mail ends them.
    std::string html = parts[3]["text"];
    for (std::size_t at; (at = html.find("\r\n")) != std::string::npos;) html.erase(at, 1);
    EXPECT_EQ(html, page);
}

TEST_F(Mail, TheMorningPageIsMailedOverStarttlsWithALogin) {
    const testkit::SmtpServer server(kSmtpPort, "starttls");
    ASSERT_EQ(server.startError(), "");
    const auto saved = save(server, url("smtp"));
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out.find(kPassword), std::string::npos);
    // The server is kept beside the profiles, and is none of them.
    const auto listed = cli({"--profiles"}, server);
    EXPECT_EQ(listed.out.find("mail"), std::string::npos) << listed.out;

    const auto r = download(server);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
    const json written = report();
    EXPECT_EQ(written["messages"],
              (json::array({{{"kind", "mail"}, {"to", kTo}, {"sent", true}, {"error", nullptr}}})));
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["login"], "office");
    expectMorningMail(got[0], slurp(dir_ / "night.html").value_or(""), written, true);
}

TEST_F(Mail, TlsFromTheStart) {
    const testkit::SmtpServer server(kSmtpPort, "smtps");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtps")).status, 0);
    const auto r = download(server);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    expectMorningMail(got[0], slurp(dir_ / "night.html").value_or(""), report(), true);
}

// A relay on this machine that offers no TLS, and no login.
TEST_F(Mail, APlainRelayOnThisMachineWithoutALogin) {
    const testkit::SmtpServer server(kSmtpPort, "plain");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtp"), "").status, 0);
    const auto r = download(server);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["login"], nullptr);
    expectMorningMail(got[0], slurp(dir_ / "night.html").value_or(""), report(), false);
}

TEST_F(Mail, AServerElsewhereWithoutTlsIsRefusedWhenSaved) {
    const testkit::SmtpServer server(kSmtpPort, "plain");
    const auto r = cli({"--mail-save", "--smtp", "http://mail.example.com", "--mail-from", "biuro@example.com"}, server);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ERR: http://mail.example.com: use smtps or smtp\n");
}

TEST_F(Mail, ALoginRefused) {
    const testkit::SmtpServer server(kSmtpPort, "refuse");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtp")).status, 0);
    expectNotSent(download(server), "Login denied");
    EXPECT_TRUE(server.received().empty());
}

TEST_F(Mail, AConnectionDropped) {
    const testkit::SmtpServer server(kSmtpPort, "drop");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtp")).status, 0);
    const auto r = download(server, {"--retry", "1"});
    expectNotSent(r, "");
    // A lost connection is tried again, as --retry asks.
    EXPECT_NE(r.out.find("retrying in "), std::string::npos) << r.out;
}

TEST_F(Mail, AServerThatIsNotThere) {
    const testkit::SmtpServer server(kSmtpPort, "drop");
    const testkit::ClosedPort closed;
    ASSERT_EQ(save(server, fmt::format("smtp://127.0.0.1:{}", closed.port())).status, 0);
    const auto r = download(server, {"--retry", "1"});
    expectNotSent(r, "connect");
    EXPECT_NE(r.out.find("No connection: retrying in "), std::string::npos) << r.out;
}

TEST_F(Mail, NoMailServerSaved) {
    const testkit::SmtpServer server(kSmtpPort, "plain");
    expectNotSent(download(server), "no mail server saved in ");
}

TEST_F(Mail, AnUntrustedCertificateStopsTheMail) {
    if (testkit::underLauncher()) GTEST_SKIP() << "wine checks no certificates";
    const testkit::SmtpServer server(kSmtpPort, "starttls");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtp")).status, 0);
    auto args = std::vector<std::string>{"--download-invoices", "--key-id", "demo", "--key", "demo-key",
                                         "--range-from", utcDate(-90), "--range-to", utcDate(0), "--out-dir",
                                         exePath(dir_ / "out"), "--mail-to", kTo, "--report",
                                         exePath(dir_ / "report.json")};
    const auto r = cli(args, server, {"SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt"});
    expectNotSent(r, "certificate");
    EXPECT_TRUE(server.received().empty());
}

// --mail-when: a mail only when the run failed goes not after one that did not.
TEST_F(Mail, WhenOnlyOnFailureNothingGoesAfterASuccess) {
    const testkit::SmtpServer server(kSmtpPort, "plain");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtp"), "").status, 0);
    const auto r = download(server, {"--mail-when", "failure"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(report()["messages"], json::array());
    const auto always = download(server, {"--mail-when", "always"});
    ASSERT_EQ(always.status, 0) << always.err;
    EXPECT_EQ(server.received().size(), 1u);
}

// A run for many: the office gets the page, and a company whose profile keeps an address of its
// own gets its new invoices attached under the names they were saved as, with its own part of
// the page; a company without one gets nothing.
TEST_F(Mail, EachCompanyItsOwnNewInvoices) {
    const testkit::SmtpServer server(kSmtpPort, "starttls");
    ASSERT_EQ(server.startError(), "");
    ASSERT_EQ(save(server, url("smtp")).status, 0);
    const std::string acme = fmt::format("acme-{}", ::getpid()), beta = fmt::format("beta-{}", ::getpid());
    const auto saved = cli({"--profile-save", acme, "--key-id", "demo", "--mail-to", "ksiegowa@acme.example.com"},
                           server, {"BRISVAL_API_KEY=demo-key"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_EQ(cli({"--profile-save", beta, "--key-id", "demo"}, server, {"BRISVAL_API_KEY=demo-key"}).status, 0);
    // Saving the address sends nothing.
    EXPECT_TRUE(server.received().empty());
    const auto r = cli({"--download-invoices", "--profile", acme + "," + beta, "--range-from", utcDate(-90),
                        "--range-to", utcDate(0), "--out-dir", exePath(dir_ / "out") + "/{profile}", "--mail-to",
                        "anna@example.com", "--report", exePath(dir_ / "report.json")},
                       server);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["rcptTos"], json{"anna@example.com"});
    const json& own = got[1];
    EXPECT_EQ(own["rcptTos"], json{"ksiegowa@acme.example.com"});
    EXPECT_EQ(own["from"], "biuro@example.com");
    EXPECT_EQ(own["passwordInMessage"], false);
    const json written = report();
    const json& acmeReport = written["companies"][0]["report"];
    ASSERT_EQ(written["companies"][0]["profile"], acme);
    EXPECT_EQ(own["subject"], fmt::format("KSeF {}: {} new invoices", written["startedAt"].get<std::string>().substr(0, 10),
                                          acmeReport["invoices"].size()));
    // Every new invoice, its bytes as saved, under its name.
    std::map<std::string, std::string> attached;
    for (const json& part : own["parts"])
        if (part["filename"].is_string()) {
            EXPECT_EQ(part["type"], "application/xml") << part;
            EXPECT_EQ(part["encoding"], "base64") << part;
            attached[part["filename"]] = part["sha256"];
        }
    std::map<std::string, std::string> files;
    for (const json& invoice : acmeReport["invoices"]) {
        const std::string path = downloads_e2e::hostPath(invoice["file"]);
        files[std::filesystem::path(path).filename().string()] = util::sha256Hex(slurp(path).value_or(""));
    }
    EXPECT_FALSE(files.empty());
    EXPECT_EQ(attached, files);
    EXPECT_EQ(written["messages"], (json::array({{{"kind", "mail"}, {"to", "anna@example.com"}, {"sent", true}, {"error", nullptr}},
                                                 {{"kind", "mail"}, {"to", "ksiegowa@acme.example.com"}, {"sent", true}, {"error", nullptr}}})));
    for (const auto& name : {acme, beta}) cli({"--profile-delete", name}, server);
}

TEST_F(Mail, AValueThatIsNoAddressIsRefused) {
    const testkit::SmtpServer server(kSmtpPort, "plain");
    const auto r = cli({"--history", "--mail-to", "anna@example.com,nobody"}, server);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERR: --mail-to takes mail addresses separated by commas: \"anna@example.com,nobody\"\n");
}

}  // namespace
