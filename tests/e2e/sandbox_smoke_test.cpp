// The sandbox as the end-to-end tests use it: it starts, checks credentials, serves the
// service paths and reports what it received.
#include <gtest/gtest.h>
#include <httplib.h>

#include "testkit/sandbox.hpp"

namespace {

using testkit::Sandbox;

Sandbox started(std::vector<std::string> args = {}) {
    auto sandbox = Sandbox::start(0, std::move(args));
    if (!sandbox) ADD_FAILURE() << sandbox.error().message();
    return std::move(*sandbox);
}

httplib::Result postMetadata(const Sandbox& sandbox, const std::string& password) {
    httplib::Client client("127.0.0.1", sandbox.port());
    client.set_basic_auth("demo", password);
    return client.Post("/api-test/invoice/metadata",
                       R"({"subjectType":"Subject2","pageOffset":0,"pageSize":5,"sortAsc":true,)"
                       R"("range":{"from":"2020-01-01T00:00:00+01:00","to":"2020-01-31T23:59:59+01:00"}})",
                       "application/json");
}

TEST(SandboxSmoke, ServesTheServiceAndRecordsRequests) {
    Sandbox sandbox = started();
    EXPECT_EQ(sandbox.origin(), "http://127.0.0.1:" + std::to_string(sandbox.port()));

    auto ok = postMetadata(sandbox, "demo-key");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(nlohmann::json::parse(ok->body),
              nlohmann::json::parse(R"({"hasMore":false,"isTruncated":false,"invoices":[]})"));
    auto denied = postMetadata(sandbox, "wrong");
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->status, 401);
    EXPECT_EQ(nlohmann::json::parse(denied->body)["error"]["code"], 401);

    auto log = sandbox.received();
    ASSERT_TRUE(log) << log.error().message();
    ASSERT_EQ(log->size(), 2u);
    EXPECT_EQ((*log)[0]["path"], "/api-test/invoice/metadata");
    EXPECT_EQ((*log)[0]["authorization"], "valid");
    EXPECT_EQ((*log)[1]["authorization"], "invalid");
    EXPECT_FALSE((*log)[0]["headers"].contains("Authorization"));
    ASSERT_TRUE(sandbox.clearReceived());
    EXPECT_EQ(sandbox.received()->size(), 0u);
}

TEST(SandboxSmoke, InjectedFaultAnswersOnce) {
    Sandbox sandbox = started({"--ready-after", "0"});
    ASSERT_TRUE(sandbox.addFault(
        {{"match", "/invoice/metadata"}, {"status", 502}, {"contentType", "text/html"}, {"body", "<p>gateway</p>"}}));
    auto first = postMetadata(sandbox, "demo-key");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 502);
    EXPECT_EQ(first->body, "<p>gateway</p>");
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html");
    auto second = postMetadata(sandbox, "demo-key");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);
}

TEST(SandboxSmoke, SeededInvoicesAndConfiguration) {
    Sandbox sandbox = started({"--seed-count", "6"});
    auto invoices = sandbox.invoices();
    ASSERT_TRUE(invoices) << invoices.error().message();
    EXPECT_EQ(invoices->size(), 6u);
    EXPECT_TRUE(sandbox.configure({{"rowLimit", 2}}));
    EXPECT_FALSE(sandbox.configure({{"rowLimit", -1}}));
}

TEST(SandboxSmoke, PortInUseFailsToStart) {
    Sandbox first = started();
    auto second = Sandbox::start(first.port());
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message().find("did not start"), std::string::npos);
}

}  // namespace
