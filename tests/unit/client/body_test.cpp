// Request bodies that carry regions of open files: read back in any chunk size, read again
// after a rewind, and refused when the file is shorter than announced.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/http/body.hpp"
#include "client/http/http_client.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace {

using client::http::Body;

std::string pseudoRandom(std::size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    return s;
}

class BodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(util::writeFile(dir / "f", content));
        auto f = util::platform::openForRead(dir / "f");
        ASSERT_TRUE(f);
        file = std::move(*f);
    }
    // Everything a reader gives when asked for at most chunk bytes at a time.
    static std::string readAll(Body::Reader& reader, std::size_t chunk) {
        std::string out, buffer(chunk, '\0');
        for (;;) {
            auto got = reader.read(buffer.data(), chunk);
            if (!got) return "ERR:" + got.error().message();
            if (*got == 0) return out;
            out.append(buffer, 0, *got);
        }
    }

    testkit::ScratchDir dir;
    const std::string content = pseudoRandom(200000);
    util::FilePtr file;
};

TEST_F(BodyTest, FileRegionsBetweenBytesReadBackInAnyChunkSize) {
    Body body;
    body.append("head\r\n");
    body.appendFile({file.get(), 1000, 150000});
    body.append("middle");
    body.appendFile({file.get(), 0, 10});
    body.appendFile({file.get(), 5, 0});  // empty: adds nothing
    body.append("");
    body.append("tail");
    const std::string expected = "head\r\n" + content.substr(1000, 150000) + "middle" + content.substr(0, 10) + "tail";
    EXPECT_EQ(body.size(), expected.size());
    EXPECT_EQ(body.plainBytes(), nullptr);
    for (const std::size_t chunk : {1u, 7u, 4096u, 65536u, 1u << 20}) {
        Body::Reader reader(body);
        EXPECT_EQ(readAll(reader, chunk), expected) << "chunk " << chunk;
    }
    EXPECT_EQ(body.render().value_or("?"), expected);
}

TEST_F(BodyTest, RewindStartsOverFromTheFirstByte) {
    Body body("x");
    body.appendFile({file.get(), 0, content.size()});
    Body::Reader reader(body);
    std::string partial(70000, '\0');
    ASSERT_EQ(reader.read(partial.data(), partial.size()).value_or(0), partial.size());
    reader.rewind();
    EXPECT_EQ(readAll(reader, 65536), "x" + content);
}

TEST_F(BodyTest, PlainBodiesAreOnePieceOfBytes) {
    EXPECT_EQ(*Body().plainBytes(), "");
    Body joined("ab");
    joined.append("cd");
    ASSERT_NE(joined.plainBytes(), nullptr);
    EXPECT_EQ(*joined.plainBytes(), "abcd");
    EXPECT_EQ(joined.size(), 4u);
}

TEST_F(BodyTest, FileShorterThanAnnouncedIsAnErrorAndStopsTheRequest) {
    Body body("x");
    body.appendFile({file.get(), content.size() - 10, 20});
    Body::Reader reader(body);
    EXPECT_EQ(readAll(reader, 4096), "ERR:request body: the file is shorter than when the upload began");
    EXPECT_EQ(body.render().error().message(), "request body: the file is shorter than when the upload began");

    // The transport stops the request and reports the reader's reason, not libcurl's.
    testkit::FakeServer server;
    const client::http::HttpClient http;
    const client::http::Request request{"POST", server.origin() + "/u", {{"Content-Type", "application/zip"}}, &body};
    auto sent = http.send(request);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message(),
              "POST " + server.origin() + "/u: request body: the file is shorter than when the upload began");
}

TEST_F(BodyTest, TheTransportSendsFileRegionsWhole) {
    Body body("--b\r\n\r\n");
    body.appendFile({file.get(), 3, content.size() - 3});
    body.append("\r\n--b--\r\n");
    testkit::FakeServer server;
    const client::http::HttpClient http;
    const client::http::Request request{"PUT", server.origin() + "/u", {{"Content-Type", "application/zip"}}, &body};
    auto sent = http.send(request);
    ASSERT_TRUE(sent) << sent.error().message();
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(r.body, "--b\r\n\r\n" + content.substr(3) + "\r\n--b--\r\n");
}

}  // namespace
