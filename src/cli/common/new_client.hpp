#pragma once
// The one service client of a run, built from the connection options.
#include "cli/common/options.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"

namespace cli {

// Settles the connection fields of options (resolveConnection: a switch, else the profile, else
// BRISVAL_API_KEY_ID / BRISVAL_API_KEY from the environment), checks them, picks the
// environment's address and routes through the proxy if one was given. Sends nothing.
util::Result<client::BrisvalClient> newClient(Options& options);
// The key id that newClient uses: once it ran, the one it settled; before, the switch's, else
// BRISVAL_API_KEY_ID's.
std::string keyIdOf(const Options& options);

}  // namespace cli
