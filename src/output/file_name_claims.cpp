#include "output/file_name_claims.hpp"

#include <fmt/format.h>

#include "util/paths.hpp"
#include "util/quote.hpp"
#include "util/unicode.hpp"

namespace output {

void FileNameClaims::waiting(const std::string& path) { waiting_.insert(util::toLower(path)); }

void FileNameClaims::keep(const std::string& path) { taken_.insert(util::toLower(path)); }

bool FileNameClaims::isTaken(const std::string& key) const { return taken_.contains(key) || waiting_.contains(key); }

namespace {

// Enough for any folder a person keeps; past it something is wrong with the folder itself.
constexpr int kMaxAlternatives = 1000;

// The name after n taken ones: the path, then with "-<ksef>" before the extension, then also
// a count from 2 on (without a KSeF number, the count alone).
std::string alternative(const std::string& path, std::string_view ksefNumber, std::string_view extension, int n) {
    if (n == 0) return path;
    const std::string suffix = extension.empty() ? std::string() : fmt::format(".{}", extension);
    const std::string_view stem =
        path.ends_with(suffix) ? std::string_view(path).substr(0, path.size() - suffix.size()) : std::string_view(path);
    std::string tag = ksefNumber.empty() ? std::string() : fmt::format("-{}", ksefNumber);
    if (n > 1 || ksefNumber.empty()) tag += fmt::format("-{}", n + (ksefNumber.empty() ? 1 : 0));
    return util::joinPath(util::dirName(stem), util::fitFileName(util::baseName(stem), tag + suffix));
}

}  // namespace

util::Result<std::string> FileNameClaims::claim(const std::string& path, std::string_view ksefNumber,
                                                std::string_view extension, const std::string& ownPath,
                                                const Attempt& attempt) {
    // The invoice's own file is free for it: it is renamed, rendered or kept now.
    waiting_.erase(util::toLower(ownPath));
    for (int n = 0; n < kMaxAlternatives; ++n) {
        const std::string candidate = alternative(path, ksefNumber, extension, n);
        const std::string key = util::toLower(candidate);
        if (isTaken(key)) continue;
        if (attempt) {
            auto taken = attempt(candidate);
            if (!taken) return std::unexpected(taken.error());
            if (!*taken) continue;
        }
        taken_.insert(key);
        return candidate;
    }
    return util::failure(fmt::format("no free file name for {}", util::quote(path)));
}

}  // namespace output
