// Which CA certificates a TLS connection trusts: the environment's, else the first of the
// system's places that is there; an error, never a connection without checks, otherwise.
#include "client/http/ca_certificates.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using client::http::CaCertificates;
using client::http::CaProbe;

constexpr std::string_view kFiles[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"};
constexpr std::string_view kFolders[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

struct Machine {
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    std::set<std::string> folders;
};

// "file|folder" of what was found, or the error's text.
std::string find(const Machine& m, bool systemStore = false) {
    const CaProbe probe{
        .variable = [&](const std::string& name) -> std::optional<std::string> {
            const auto it = m.env.find(name);
            return it == m.env.end() ? std::nullopt : std::optional(it->second);
        },
        .readableFile = [&](const std::string& path) -> util::Status {
            if (m.files.contains(path)) return {};
            return util::failure(m.folders.contains(path) ? "a folder, not a file" : "no such file or directory");
        },
        .folder = [&](const std::string& path) { return m.folders.contains(path); },
        .files = systemStore ? std::span<const std::string_view>() : kFiles,
        .folders = systemStore ? std::span<const std::string_view>() : kFolders,
    };
    const auto found = client::http::findCaCertificates(probe);
    if (!found) return found.error().message();
    return *found ? (*found)->file + "|" + (*found)->folder : "system store";
}

TEST(CaCertificates, EnvironmentFirstThenTheSystemsPlaces) {
    const std::string debian = "/etc/ssl/certs/ca-certificates.crt", fedora = "/etc/pki/tls/certs/ca-bundle.crt";
    struct Case {
        const char* what;
        Machine machine;
        std::string expected;
    };
    const Case cases[] = {
        {"Debian", {{}, {debian, fedora}, {"/etc/ssl/certs"}}, debian + "|"},
        {"Fedora", {{}, {fedora}, {"/etc/pki/tls/certs"}}, fedora + "|"},
        {"a folder only", {{}, {}, {"/etc/pki/tls/certs"}}, "|/etc/pki/tls/certs"},
        {"SSL_CERT_FILE over the system's", {{{"SSL_CERT_FILE", "/ca.pem"}}, {debian, "/ca.pem"}, {}}, "/ca.pem|"},
        {"CURL_CA_BUNDLE over SSL_CERT_FILE",
         {{{"SSL_CERT_FILE", "/a.pem"}, {"CURL_CA_BUNDLE", "/b.pem"}}, {"/a.pem", "/b.pem"}, {}},
         "/b.pem|"},
        {"a file and a folder",
         {{{"SSL_CERT_FILE", "/a.pem"}, {"SSL_CERT_DIR", "/c"}}, {"/a.pem"}, {"/c"}},
         "/a.pem|/c"},
        {"a list of folders", {{{"SSL_CERT_DIR", "/c:/d:"}}, {debian}, {"/c", "/d"}}, "|/c:/d:"},
        {"empty means unset", {{{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}}, {fedora}, {}}, fedora + "|"},
        {"a missing file",
         {{{"SSL_CERT_FILE", "/x.pem"}}, {debian}, {}},
         "SSL_CERT_FILE names /x.pem: no such file or directory"},
        {"no fallback past a bad CURL_CA_BUNDLE",
         {{{"CURL_CA_BUNDLE", "/c"}, {"SSL_CERT_FILE", "/a.pem"}}, {"/a.pem"}, {"/c"}},
         "CURL_CA_BUNDLE names /c: a folder, not a file"},
        {"a folder in a list that is none",
         {{{"SSL_CERT_DIR", "/c:/x"}}, {debian}, {"/c"}},
         "SSL_CERT_DIR names /x: not a folder"},
        {"nothing anywhere",
         {{}, {}, {}},
         "no CA certificates to check the service's certificate: none of /etc/ssl/certs/ca-certificates.crt, "
         "/etc/pki/tls/certs/ca-bundle.crt, /etc/ssl/certs, /etc/pki/tls/certs is there; SSL_CERT_FILE or "
         "SSL_CERT_DIR can name them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find(c.machine), c.expected);
    }
}

TEST(CaCertificates, APlatformWithItsOwnStoreNamesNone) {
    EXPECT_EQ(find({{{"SSL_CERT_FILE", "/x.pem"}}, {}, {}}, true), "system store");
}

}  // namespace
