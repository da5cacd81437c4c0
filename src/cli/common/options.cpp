/*
 * Refuses an output format that the chosen command does not list; an empty list refuses every
 * format.
 */
#include "cli/common/options.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace cli {

util::Status checkFormat(const Options& options) {
    if (std::ranges::find(options.formats, options.format) != options.formats.end()) return {};
    return util::failure(fmt::format("unsupported output format: {}", nameOf(options.format)));
}

}  // namespace cli
