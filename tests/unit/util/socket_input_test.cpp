// A kept connection shows that its peer closed it, or sent something, as input waiting; an
// idle one shows none.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "util/platform.hpp"

namespace {

TEST(SocketInput, ShowsWhatCameOrThatThePeerWent) {
    struct Case {
        const char* name;
        bool write, closePeer;
        bool input;
    };
    const Case cases[] = {
        {"idle", false, false, false},
        {"a byte waiting", true, false, true},
        {"the peer closed", false, true, true},
        {"a byte, then the peer closed", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        if (c.write) {
            ASSERT_EQ(::write(pair[1], "x", 1), 1);
        }
        if (c.closePeer) ::close(pair[1]);
        EXPECT_EQ(util::platform::socketHasInput(static_cast<std::uintptr_t>(pair[0])), c.input);
        ::close(pair[0]);
        if (!c.closePeer) ::close(pair[1]);
    }
}

}  // namespace
