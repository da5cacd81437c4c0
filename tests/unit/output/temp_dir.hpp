/*
 * Small helpers the output tests share for reading files back and checking modes; a read error
 * becomes a test failure.
 */
#pragma once
// A fresh directory per test, removed afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"

namespace output_test {

using TempDir = testkit::ScratchDir;

inline std::string readAll(const std::string& path) {
    auto r = util::readFile(path);
    if (!r) ADD_FAILURE() << r.error().message();
    return r ? *r : std::string();
}

inline unsigned permissionsOf(const std::string& path) {
    struct stat st {};
    // The failure value lies above 07777, so it can't equal a real masked mode.
    if (::lstat(path.c_str(), &st) != 0) return 07777777;
    return st.st_mode & 07777;
}

inline unsigned currentUmask() {
    // umask can only be read by setting it.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

}  // namespace output_test
