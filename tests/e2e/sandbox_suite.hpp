#pragma once
// The sandbox on the port that brisval-cli-sandbox calls, for one test or a whole suite.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ports.hpp"
#include "testkit/sandbox.hpp"

namespace e2e {

// Starts the sandbox on kSandboxPort with args. The port is fixed: when tests outside this
// run still hold it, this waits a while for it.
inline util::Result<testkit::Sandbox> startOnSandboxPort(const std::vector<std::string>& args) {
    auto started = testkit::Sandbox::start(kSandboxPort, args);
    for (int tries = 0; !started && tries < 30; ++tries) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        started = testkit::Sandbox::start(kSandboxPort, args);
    }
    return started;
}

// One sandbox for a whole suite, back to its seeded state before every test. It starts with
// {"--ready-after", "0"}; a suite that needs other options starts it in a SetUpTestSuite
// of its own: static void SetUpTestSuite() { startSandbox({...}); }
class SandboxSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startSandbox({"--ready-after", "0"}); }
    static void TearDownTestSuite() { sandbox_.reset(); }

    static void startSandbox(const std::vector<std::string>& args) {
        startError_.clear();
        auto started = startOnSandboxPort(args);
        if (!started) {
            startError_ = started.error().message();
            return;
        }
        sandbox_ = std::make_unique<testkit::Sandbox>(std::move(*started));
    }

    // A suite's own SetUp calls this first, under ASSERT_NO_FATAL_FAILURE.
    void SetUp() override {
        ASSERT_TRUE(sandbox_) << startError_;
        ASSERT_TRUE(sandbox_->reset());
    }

    static testkit::Sandbox& sandbox() { return *sandbox_; }

    static inline std::unique_ptr<testkit::Sandbox> sandbox_;
    static inline std::string startError_;
};

}  // namespace e2e
