#include "util/file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "util/platform.hpp"

namespace {

// A short file stays in the stream's buffer until the end: its failed flush is a failed write.
TEST(WriteFile, FailureOfTheFinalFlushIsReported) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not available";
    for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{1 << 20}}) {
        auto st = util::writeFile("/dev/full", std::string(size, 'x'));
        if (size == 0) {
            EXPECT_TRUE(st.has_value());  // nothing to write, nothing lost
            continue;
        }
        ASSERT_FALSE(st.has_value()) << size;
        EXPECT_EQ(st.error().message(), "write /dev/full: no space left on device") << size;
    }
}

TEST(OpenForWrite, ReadsBackOnlyWhenAskedTo) {
    const std::string path = (std::filesystem::temp_directory_path() / ("brisval-rw-" + std::to_string(::getpid()))).string();
    for (const bool readable : {false, true}) {
        auto opened = util::platform::openForWrite(path, 0600, readable);
        ASSERT_TRUE(opened.has_value());
        util::FilePtr f = std::move(*opened);
        ASSERT_EQ(std::fwrite("abc", 1, 3, f.get()), 3u);
        ASSERT_EQ(std::fseek(f.get(), 0, SEEK_SET), 0);
        char back[3] = {};
        EXPECT_EQ(std::fread(back, 1, 3, f.get()), readable ? 3u : 0u) << readable;
    }
    std::filesystem::remove(path);
}

}  // namespace
