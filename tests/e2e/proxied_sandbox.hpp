#pragma once
// One sandbox for a whole suite behind the fault proxy on the port that brisval-cli-fake
// calls, so that a test can make any one request of a run fail in a chosen way. A suite that
// needs other sandbox options starts it in a SetUpTestSuite of its own:
//   static void SetUpTestSuite() { startProxied({"--ready-after", "0", "--seed-count", "260"}); }
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ports.hpp"
#include "testkit/fault_proxy.hpp"
#include "testkit/sandbox.hpp"

namespace e2e {

class ProxiedSandbox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startProxied({"--ready-after", "0", "--quiet"}); }
    static void TearDownTestSuite() {
        proxy_.reset();
        sandbox_.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(sandbox_) << startError_;
        ASSERT_TRUE(proxy_->listening());
    }

    static void startProxied(const std::vector<std::string>& args) {
        startError_.clear();
        auto started = testkit::Sandbox::start(0, args);
        if (!started) {
            startError_ = started.error().message();
            return;
        }
        sandbox_ = std::make_unique<testkit::Sandbox>(std::move(*started));
        proxy_ = std::make_unique<testkit::FaultProxy>(kFakePort, sandbox_->port());
    }

    static inline std::unique_ptr<testkit::Sandbox> sandbox_;
    static inline std::unique_ptr<testkit::FaultProxy> proxy_;
    static inline std::string startError_;
};

}  // namespace e2e
