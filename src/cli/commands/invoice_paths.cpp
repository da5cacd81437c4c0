/*
 * Hands out the output file names of one run. waiting and keep record names in advance; claim then
 * tests a wanted name against both sets and the caller's check, and falls back once to a name
 * carrying the KSeF number. Both sets hold lower-cased paths, so a lookup must lower its key
 * first.
 */
#include "cli/commands/invoice_paths.hpp"

#include <fmt/format.h>

#include "util/paths.hpp"
#include "util/quote.hpp"
#include "util/unicode.hpp"

namespace cli {

void RunFileNames::waiting(const std::string& path) { waiting_.insert(util::toLower(path)); }

void RunFileNames::keep(const std::string& path) { taken_.insert(util::toLower(path)); }

bool RunFileNames::isTaken(const std::string& key) const { return taken_.contains(key) || waiting_.contains(key); }

util::Result<std::string> RunFileNames::claim(const std::string& path, std::string_view ksefNumber,
                                              std::string_view extension, const std::string& ownPath,
                                              const Occupied& occupied) {
    // The invoice's own file is free for it: it is renamed, rendered or kept now.
    waiting_.erase(util::toLower(ownPath));
    // A refused candidate is not recorded, so a failed try leaves taken_ as it was. The sets are
    // asked by lower-cased key, the caller's check by the path as spelled.
    auto take = [&](const std::string& candidate) {
        const std::string key = util::toLower(candidate);
        if (isTaken(key) || (occupied && occupied(candidate))) return false;
        taken_.insert(key);
        return true;
    };
    if (take(path)) return path;

    const std::string suffix = fmt::format(".{}", extension);
    const std::string_view stem =
        path.ends_with(suffix) ? std::string_view(path).substr(0, path.size() - suffix.size()) : std::string_view(path);
    const std::string name =
        util::fitFileName(util::baseName(stem), fmt::format("-{}{}", ksefNumber, suffix));
    std::string alternative = util::joinPath(util::dirName(stem), name);
    if (take(alternative)) return alternative;
    // take does not tell why it refused: a key in the sets means a clash within the run, otherwise
    // occupied reported the file.
    if (isTaken(util::toLower(alternative)))
        return util::failure(fmt::format("two invoices map to the file name {}", util::quote(alternative)));
    return util::failure(fmt::format("a file that holds no copy of invoice {} is in the way: {}", ksefNumber,
                                     util::quote(alternative)));
}

}  // namespace cli
