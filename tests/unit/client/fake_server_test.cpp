// The test server itself: it must record requests exactly as they arrive.
#include <gtest/gtest.h>
#include <httplib.h>

#include "testkit/fake_server.hpp"

namespace {

TEST(FakeServer, RecordsRawTargetHeadersAndBodyAndAnswersInOrder) {
    testkit::FakeServer server;
    server.enqueue({201, "first", "text/plain"});
    server.enqueue({404, "second", ""});
    httplib::Client http("127.0.0.1", server.port());
    auto a = http.Post("/api/a%20b?x=1", "{\"k\":1}\n", "application/json");
    auto b = http.Get("/api/c%2Fd");
    auto c = http.Get("/default");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->status, 201);
    EXPECT_EQ(a->body, "first");
    EXPECT_EQ(b->status, 404);
    EXPECT_EQ(b->body, "second");
    EXPECT_EQ(c->status, 200);
    EXPECT_EQ(c->body, "{}");

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/api/a%20b?x=1");
    EXPECT_EQ(reqs[0].body, "{\"k\":1}\n");
    EXPECT_EQ(reqs[0].header("content-type"), "application/json");
    EXPECT_EQ(reqs[1].target, "/api/c%2Fd");
    EXPECT_FALSE(reqs[1].hasHeader("X-None"));
}

TEST(FakeServer, SplitsMultipartParts) {
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"request\"\r\nContent-Type: application/json\r\n\r\n{}"
        "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\\\"b.zip\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nPK\r\n\x01"
        "\r\n--XyZ--\r\n";
    const auto parts = testkit::parseMultipart("multipart/form-data; boundary=XyZ", body);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "request");
    EXPECT_EQ(parts[0].filename, std::nullopt);
    EXPECT_EQ(parts[0].contentType, "application/json");
    EXPECT_EQ(parts[0].body, "{}");
    EXPECT_EQ(parts[1].name, "file");
    EXPECT_EQ(parts[1].filename, "a\\\"b.zip");
    EXPECT_EQ(parts[1].body, "PK\r\n\x01");
}

}  // namespace
