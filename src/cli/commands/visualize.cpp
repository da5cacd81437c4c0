#include "cli/commands/visualize.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cli/console.hpp"
#include "cli/new_client.hpp"
#include "util/file.hpp"

namespace cli {

namespace {

std::string upperAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return s;
}

}  // namespace

int visualize(const Options& options, std::string_view savedLabel, const Render& render) {
    auto c = newClient(options);
    if (!c) return fail(c.error());
    if (options.inFile.empty()) return fail("input file not specified");
    if (options.format != "html" && options.format != "pdf")
        return fail(fmt::format("unsupported output format: {}", options.format));
    if (options.outFile.empty()) return fail("output file not specified");

    msg("Output format:   {}", upperAscii(options.format));
    msg("Output language: {}", upperAscii(options.lang));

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
