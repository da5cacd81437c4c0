/*
 * Works out which CA bundle file or certificate folder TLS checks should use and sets it, with the
 * checks themselves, on a libcurl handle. findCaCertificates takes its view of the machine from a
 * CaProbe, so the choice itself touches neither the environment nor the disk; systemCaCertificates
 * fills that probe from the platform layer. trustCertificates passes the result to libcurl and
 * stops at the first error. verifyPeers is independent of the choice and only switches the checks
 * on.
 */
#include "client/http/ca_certificates.hpp"

#include "util/platform.hpp"

namespace client::http {

namespace {

// A variable that is set to a non-empty text.
std::optional<std::string> named(const CaProbe& probe, const char* name) {
    auto value = probe.variable(name);
    // An empty value counts as unset, so CURL_CA_BUNDLE="" falls through to SSL_CERT_FILE instead
    // of failing as an unreadable path.
    if (value && value->empty()) value.reset();
    return value;
}

util::Status usableFile(const CaProbe& probe, const char* variable, const std::string& path) {
    if (auto st = probe.readableFile(path); !st)
        return util::failure(std::string(variable) + " names " + path + ": " + st.error().message());
    return {};
}

}  // namespace

util::Result<std::optional<CaCertificates>> findCaCertificates(const CaProbe& probe) {
    if (probe.files.empty() && probe.folders.empty()) return std::nullopt;
    // The variables, as curl reads them: CURL_CA_BUNDLE before SSL_CERT_FILE for the bundle.
    CaCertificates chosen;
    const char* fileVariable = "CURL_CA_BUNDLE";
    auto file = named(probe, fileVariable);
    // The assignment inside the call keeps fileVariable in step with the lookup, so an error from
    // usableFile names the variable that supplied the path.
    if (!file) file = named(probe, fileVariable = "SSL_CERT_FILE");
    if (file) {
        if (auto st = usableFile(probe, fileVariable, *file); !st) return std::unexpected(st.error());
        chosen.file = *file;
    }
    if (auto folder = named(probe, "SSL_CERT_DIR")) {
        // OpenSSL takes a list of folders here, separated as PATH is; each must be one.
        std::string_view rest = *folder;
        // "/a::/b" is checked as "/a", an empty entry that is skipped, and "/b"; the last entry
        // has no colon after it and leaves rest empty, which ends the loop.
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string one(rest.substr(0, colon));
            if (!one.empty() && !probe.folder(one))
                return util::failure("SSL_CERT_DIR names " + one + ": not a folder");
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        chosen.folder = *folder;
    }
    // One variable is enough to stop the probing below, and the member that was not named stays
    // empty.
    if (!chosen.file.empty() || !chosen.folder.empty()) return chosen;

    // The first hit wins, files before folders. Unlike a path from a variable, a place that cannot
    // be used is passed over silently; it matters only when all of them fail.
    for (const auto f : probe.files) {
        if (probe.readableFile(std::string(f))) return CaCertificates{std::string(f), {}};
    }
    for (const auto d : probe.folders) {
        if (probe.folder(std::string(d))) return CaCertificates{{}, std::string(d)};
    }
    std::string places;
    for (const auto& list : {probe.files, probe.folders}) {
        for (const auto p : list) places += (places.empty() ? "" : ", ") + std::string(p);
    }
    return util::failure("no CA certificates to check the service's certificate: none of " + places +
                         " is there; SSL_CERT_FILE or SSL_CERT_DIR can name them");
}

util::Result<std::optional<CaCertificates>> systemCaCertificates() {
    namespace platform = util::platform;
    const auto layout = platform::caCertificateLayout();
    const CaProbe probe{
        .variable = [](const std::string& name) { return platform::environmentVariable(name); },
        .readableFile = [](const std::string& path) -> util::Status {
            // Ruled out first because some systems let a folder be opened for reading, and the
            // failure would then show only later.
            if (platform::isDirectory(path)) return util::failure("a folder, not a file");
            auto opened = platform::openForRead(path);
            if (opened) return {};
            // The reason alone: the caller names the path.
            std::string reason = opened.error().message();
            // With the prefix left in, usableFile would give the path twice: "SSL_CERT_FILE names
            // /x: open /x: ...".
            if (const std::string said = "open " + path + ": "; reason.starts_with(said)) reason.erase(0, said.size());
            return util::failure(reason);
        },
        .folder = [](const std::string& path) { return platform::isDirectory(path); },
        .files = layout.files,
        .folders = layout.folders,
    };
    return findCaCertificates(probe);
}

util::Status trustCertificates(CurlHandle& h) {
    auto found = systemCaCertificates();
    if (!found) return std::unexpected(found.error());
    if (!*found) return {};  // the TLS library reads the system's own store
    util::Status st;
    const auto set = [&h, &st](CURLoption option, const std::string& value, std::string_view what) {
        // After a failure the remaining options are skipped, so st keeps the first error. An empty
        // member is not set at all, since libcurl would take it as a path. libcurl copies these
        // strings, so found may go when the function returns.
        if (st && !value.empty()) st = h.set(option, value.c_str(), what);
    };
    set(CURLOPT_CAINFO, (*found)->file, "CA certificates");
    set(CURLOPT_PROXY_CAINFO, (*found)->file, "CA certificates of the proxy");
    set(CURLOPT_CAPATH, (*found)->folder, "CA certificates");
    set(CURLOPT_PROXY_CAPATH, (*found)->folder, "CA certificates of the proxy");
    return st;
}

// CurlHandle::clear drops these options after a request, so they have to be set again for each
// one.
util::Status verifyPeers(CurlHandle& h) {
    if (auto st = h.set(CURLOPT_SSL_VERIFYPEER, 1L, "TLS peer verification"); !st) return st;
    if (auto st = h.set(CURLOPT_SSL_VERIFYHOST, 2L, "TLS host verification"); !st) return st;
    // The other TLS libraries ignore the flag.
    return h.set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT), "TLS revocation checks");
}

}  // namespace client::http
