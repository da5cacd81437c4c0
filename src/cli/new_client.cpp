/*
 * Builds the service client from the options: it checks them, picks the production or test client,
 * then sets the proxy if one is given.
 */
#include "cli/new_client.hpp"

#include <fmt/format.h>

namespace cli {

util::Result<client::BrisvalClient> newClient(const Options& options) {
    if (options.env.empty() || options.keyId.empty() || options.key.empty())
        return util::failure("required parameters are missing (env, key-id or key)");
    // The scan admits only these two; other callers may build Options themselves.
    if (options.env != "prod" && options.env != "test")
        return util::failure(fmt::format("unsupported env value: {}", options.env));
    auto c = options.env == "prod" ? client::BrisvalClient::NewProductionBrisvalClient(options.keyId, options.key)
                                   : client::BrisvalClient::NewTestBrisvalClient(options.keyId, options.key);
    // A refused proxy fails the whole call, so the caller never gets a client that lacks the proxy
    // it asked for.
    if (!options.proxy.empty()) {
        if (auto set = c.SetWebProxy(options.proxy); !set) return std::unexpected(set.error());
    }
    return c;
}

}  // namespace cli
