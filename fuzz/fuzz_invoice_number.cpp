// Reading the invoice number from arbitrary bytes given as an invoice XML file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/invoice_xml.hpp"
#include "util/file.hpp"

namespace {

// The initializer runs on the first call only, so every input of one process reuses the same path,
// while mkdtemp gives each process its own directory and parallel fuzzers don't overwrite each
// other's file.
const std::string& scratchFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/fuzz-invoice-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        return std::string(dir) + "/invoice.xml";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The reader takes a path, not bytes; going on after a failed write could test an earlier
    // input's content.
    if (!util::writeFile(scratchFile(), bytes)) std::abort();
    (void)output::getNumberFromXML(scratchFile());
    return 0;
}
