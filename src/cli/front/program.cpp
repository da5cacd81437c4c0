// The program proper: the real handlers behind the scan. Kept apart from the scan so that
// the scan's tests link without the service client.
#include "cli/commands/commands.hpp"
#include "cli/output/xml_encodings.hpp"
#include "cli/front/run.hpp"
#include "util/platform.hpp"

namespace cli {

Handlers commandHandlers() {
    return {uploadInvoice, uploadBatch, downloadMetadata, downloadInvoices, visualizeInvoice, visualizeUPO};
}

int Run(int argc, char** argv) {
    util::platform::initConsole();
    output::registerXmlEncodings();
    Options options;
    return runWith(util::platform::utf8Arguments(argc, argv), options, commandHandlers());
}

}  // namespace cli
