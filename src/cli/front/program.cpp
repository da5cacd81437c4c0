/*
 * Prepares the console and XML encodings, then hands the UTF-8 arguments and command table to
 * runWith, returning its status.
 */
#include "cli/front/command_table.hpp"
#include "cli/front/run.hpp"
#include "output/xml_encodings.hpp"
#include "util/platform.hpp"

namespace cli {

int Run(int argc, char** argv) {
    util::platform::initConsole();
    output::registerXmlEncodings();
    Options options;
    return runWith(util::platform::utf8Arguments(argc, argv), options, commandTable());
}

}  // namespace cli
