#include "cli/common/new_client.hpp"

#include <fmt/format.h>

#include "util/platform.hpp"

namespace cli {

namespace {

// A switch on the command line wins; without it the environment may hold the value, which
// keeps the key out of the process list and the shell's history.
std::string credential(const std::string& fromSwitch, const char* variable) {
    if (!fromSwitch.empty()) return fromSwitch;
    return util::platform::environmentVariable(variable).value_or("");
}

}  // namespace

util::Result<client::BrisvalClient> newClient(const Options& options) {
    const std::string keyId = credential(options.keyId, "BRISVAL_API_KEY_ID");
    const std::string key = credential(options.key, "BRISVAL_API_KEY");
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
    return c;
}

}  // namespace cli
