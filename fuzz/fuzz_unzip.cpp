// Extraction of arbitrary bytes as an archive into a scratch directory: whatever the bytes,
// nothing may appear outside the output directory and no symbolic link may be made.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "output/unzip.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path dir = [] {
        char name[] = "/tmp/fuzz-unzip-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return fs::path(name);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path out = scratch() / "out";
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    fs::create_directories(out, ec);
    if (ec) std::abort();

    (void)output::unzip(std::string_view(reinterpret_cast<const char*>(data), size), out.string());

    for (const auto& entry : fs::directory_iterator(scratch())) {
        if (entry.path() != out) std::abort();  // something landed beside the output directory
    }
    for (auto it = fs::recursive_directory_iterator(out, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_symlink()) std::abort();
    }
    return 0;
}
