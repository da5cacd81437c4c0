/*
 * Creates temporary files under random names and ties each one to an owning object. A new file is
 * registered for removal on an outside stop before the object takes it over; letting go closes it,
 * ends that registration and deletes it. An empty path marks an object with nothing to delete.
 */
#include "util/temp_file.hpp"

#include <random>
#include <utility>

#include "util/platform.hpp"
#include "util/stop_signals.hpp"

namespace util {

// A moved-from std::string need not be empty; exchange makes it so, and other's destructor then
// leaves the file alone.
TempFile::TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
        file_ = std::move(other.file_);
    }
    return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() noexcept {
    // Closed before the delete, since Windows can refuse to delete an open file.
    file_.reset();
    if (!path_.empty()) {
        platform::keepWhenStopped(path_);
        static_cast<void>(platform::removeFile(path_));
    }
    path_.clear();
}

Result<TempFile> createTempFile(std::string_view prefix) {
    auto dir = platform::temporaryDirectory();
    if (!dir) return std::unexpected(dir.error());
    std::string base = *dir;
    if (!base.empty() && base.back() != '/' && base.back() != platform::pathSeparator())
        base.push_back(platform::pathSeparator());
    base += prefix;
    std::random_device seed;
    std::mt19937_64 random(seed());
    // A name that already exists is drawn again, as the exclusive create tells.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + std::to_string(random() % 10'000'000'000ULL);
        auto created = platform::createPrivateFile(path);
        if (!created) return std::unexpected(created.error());
        // An empty result means the name was taken, so the loop draws another; errors have already
        // returned above.
        if (*created) {
            // A run stopped from outside leaves none of its temporary files behind.
            platform::removeWhenStopped(path);
            return TempFile(path, std::move(**created));
        }
    }
    return failure("open " + base + "*: too many existing files");
}

}  // namespace util
