// Running out of memory anywhere in a command ends the run with its error line and status 2,
// not with an abort; whatever else a command throws is not the guard's to hide.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "cli/front/command_table.hpp"
#include "cli/front/run.hpp"

namespace cli {
namespace {

struct Ran {
    int status;
    std::string err;
};

Ran runCommand(Handler handler) {
    const std::vector<CommandRow> commands{{"--download-metadata", "", std::move(handler)}};
    Options options;
    ::testing::internal::CaptureStderr();
    const int status = runGuarded({"brisval-cli", "--download-metadata"}, options, commands);
    return {status, ::testing::internal::GetCapturedStderr()};
}

TEST(RunGuard, OutOfMemoryIsAnErrorLineAndStatus2) {
    const Ran ran = runCommand([](Options&) -> int { throw std::bad_alloc(); });
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "ERR: out of memory\n");
}

TEST(RunGuard, ARunThatEndsItsOwnWayIsLeftAlone) {
    for (const int status : {0, 1, 2}) {
        const Ran ran = runCommand([status](Options&) { return status; });
        EXPECT_EQ(ran.status, status);
        EXPECT_EQ(ran.err, "");
    }
}

}  // namespace
}  // namespace cli
