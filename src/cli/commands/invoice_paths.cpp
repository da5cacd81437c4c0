#include "cli/commands/invoice_paths.hpp"

#include <fmt/format.h>

#include "util/quote.hpp"
#include "util/unicode.hpp"

namespace cli {

util::Result<std::string> RunFileNames::claim(const std::string& path, std::string_view ksefNumber,
                                              std::string_view extension) {
    if (taken_.insert(util::toLower(path)).second) return path;
    const std::string suffix = fmt::format(".{}", extension);
    const std::string_view stem =
        path.ends_with(suffix) ? std::string_view(path).substr(0, path.size() - suffix.size()) : std::string_view(path);
    std::string alternative = fmt::format("{}-{}{}", stem, ksefNumber, suffix);
    if (taken_.insert(util::toLower(alternative)).second) return alternative;
    return util::failure(fmt::format("two invoices map to the file name {}", util::quote(alternative)));
}

}  // namespace cli
