#include "cli/commands/visualize.hpp"

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/common/new_client.hpp"
#include "util/ascii.hpp"
#include "util/file.hpp"

namespace cli {

int visualize(const Options& options, std::string_view savedLabel, const Render& render) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (options.inFile.empty()) return fail("input file not specified");
    if (options.format != Format::html && options.format != Format::pdf)
        return fail(fmt::format("unsupported output format: {}", nameOf(options.format)));
    if (options.outFile.empty()) return fail("output file not specified");

    msg("Output format:   {}", util::upperAscii(std::string(nameOf(options.format))));
    msg("Output language: {}", util::upperAscii(std::string(nameOf(options.lang))));

    const auto document = util::readFile(options.inFile);
    if (!document) return fail(document.error());
    const auto rendering = render(*c, b64e(*document));
    if (!rendering) return fail(rendering.error());
    if (auto written = util::writeFile(options.outFile, *rendering, 0644); !written) return fail(written.error());

    msg("{} saved to: {}", savedLabel, options.outFile);
    msg("Done");
    return 0;
}

}  // namespace cli
