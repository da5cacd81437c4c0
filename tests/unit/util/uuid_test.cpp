#include <gtest/gtest.h>

#include <string>

#include "util/uuid.hpp"

namespace {

TEST(Uuid, VersionFourLowerCase) {
    const std::string a = util::newUuidV4(), b = util::newUuidV4();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    for (char c : a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

}  // namespace
