/*
 * Renders a UPO by giving the shared visualize steps a callback that puts the Base64 text into a
 * request and sends it through their client.
 */
#include "cli/commands/commands.hpp"
#include "cli/commands/visualize.hpp"

namespace cli {

int visualizeUPO(Options& options) {
    return visualize(options, "UPO visualization", [&](client::BrisvalClient& c, std::string base64) {
        client::KsefUpoVisualizeRequest request;
        request.UpoData = std::move(base64);
        request.OutputFormat = nameOf(options.format);
        request.OutputLanguage = nameOf(options.lang);
        return c.KsefUpoVisualize(request);
    });
}

}  // namespace cli
