#pragma once
// The steps that the invoice and the UPO rendering commands share.
#include <functional>
#include <string>
#include <string_view>

#include "cli/common/options.hpp"
#include "client/brisval_client.hpp"
#include "util/error.hpp"

namespace cli {

// Sends the Base64 document in the command's own request and returns the rendering.
using Render = std::function<util::Result<std::string>(client::BrisvalClient&, std::string base64Document)>;

// Builds the client, checks input file, format and output file in that order, shows format
// and language, reads the input, renders it, writes the rendering unchanged and reports
// "<savedLabel> saved to: <outFile>" and "Done".
int visualize(const Options& options, std::string_view savedLabel, const Render& render);

}  // namespace cli
