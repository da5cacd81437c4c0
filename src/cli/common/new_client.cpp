#include "cli/common/new_client.hpp"

#include <charconv>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "cli/common/profiles.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"

namespace cli {

namespace {

// A switch on the command line wins; without it the environment may hold the value, which
// keeps the key out of the process list and the shell's history.
std::string credential(const std::string& fromSwitch, const char* variable) {
    if (!fromSwitch.empty()) return fromSwitch;
    return util::platform::environmentVariable(variable).value_or("");
}

// BRISVAL_STALL_SECONDS shortens or lengthens the time a transfer may stand still (scripts,
// tests); unset or empty, the client's default holds.
util::Result<std::optional<std::chrono::seconds>> stallLimit() {
    const auto text = util::platform::environmentVariable("BRISVAL_STALL_SECONDS");
    if (!text || text->empty()) return std::nullopt;
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    constexpr long long kWeek = 7 * 24 * 3600;
    if (ec != std::errc() || end != text->data() + text->size() || seconds < 1 || seconds > kWeek)
        return util::failure(fmt::format("BRISVAL_STALL_SECONDS must be a number of seconds from 1 to {}: {}", kWeek,
                                         util::quote(*text)));
    return std::chrono::seconds(seconds);
}

}  // namespace

std::string keyIdOf(const Options& options) { return credential(options.keyId, "BRISVAL_API_KEY_ID"); }

util::Result<client::BrisvalClient> newClient(Options& options) {
    if (auto resolved = resolveConnection(options); !resolved) return std::unexpected(resolved.error());
    const std::string& keyId = options.keyId;
    const std::string& key = options.key;
    if (options.env.empty() || keyId.empty() || key.empty())
        return util::failure("required parameters are missing (env, key-id or key)");
    // The scan admits only these two; other callers may build Options themselves.
    if (options.env != "prod" && options.env != "test")
        return util::failure(fmt::format("unsupported env value: {}", options.env));
    auto c = options.env == "prod" ? client::BrisvalClient::NewProductionBrisvalClient(keyId, key)
                                   : client::BrisvalClient::NewTestBrisvalClient(keyId, key);
    if (!options.proxy.empty()) {
        if (auto set = c.SetWebProxy(options.proxy); !set) return std::unexpected(set.error());
    }
    auto stall = stallLimit();
    if (!stall) return std::unexpected(stall.error());
    if (*stall) c.SetStallLimit(**stall);
    return c;
}

}  // namespace cli
