#pragma once
// Shared pieces of the end-to-end tests of the two download commands: running the program
// with the sandbox's credentials in a fixed zone, a scratch directory, file reads and dates.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ports.hpp"
#include "testkit/process.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"

namespace downloads_e2e {

using e2e::kFakePort;

// Runs an executable of the build with the given arguments in cwd, in the UTC zone, so
// that command-line dates and the range sent are predictable.
inline testkit::ProcessResult run(const std::string& exe, std::vector<std::string> args, const std::string& cwd = {}) {
    args.insert(args.begin(), testkit::buildPath(exe));
    return testkit::runProcess(args, cwd, {"TZ=UTC"});
}

// The same with the sandbox's default credentials in front of args.
inline testkit::ProcessResult runWithKey(const std::string& exe, std::vector<std::string> args,
                                         const std::string& cwd = {}) {
    std::vector<std::string> all{"--key-id", "demo", "--key", "demo-key"};
    all.insert(all.end(), args.begin(), args.end());
    return run(exe, std::move(all), cwd);
}

// A fresh directory that is removed with everything in it at the end of the test.
using testkit::ScratchDir;

// The whole file, or nullopt when it does not exist.
inline std::optional<std::string> slurp(const std::string& path) {
    auto bytes = util::readFile(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// A path as the program under test names it (exePath: "Z:\\tmp\\x" under wine) as this
// machine names it.
inline std::string hostPath(std::string path) {
    if (!path.starts_with("Z:\\")) return path;
    path.erase(0, 2);
    std::ranges::replace(path, '\\', '/');
    return path;
}

inline void spill(const std::string& path, const std::string& bytes) {
    if (auto st = util::writeFile(path, bytes, 0644); !st) ADD_FAILURE() << st.error().message();
}

// Today's UTC date moved by days, as yyyy-mm-dd.
inline std::string utcDate(int days) {
    using namespace std::chrono;
    const year_month_day d{floor<std::chrono::days>(system_clock::now()) + std::chrono::days(days)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

}  // namespace downloads_e2e
