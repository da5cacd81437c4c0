// Server selection and the request pipeline below the facade.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "client/api_box.hpp"
#include "client/api_client.hpp"
#include "client/configuration.hpp"
#include "client/model_ksef_contractor.hpp"
#include "client/operation.hpp"
#include "testkit/fake_server.hpp"
#include "util/file.hpp"

namespace {

using namespace client;

ServerConfigurations variableServers() {
    return {{"https://{env}.example/{ver}",
             "with variables",
             {{"env", {"environment", "prod", {"a", "b"}}}, {"ver", {"version", "v1", {}}}}}};
}

TEST(ServerSelection, FillsVariablesAndChecksIndexes) {
    const std::map<std::string, std::string> good{{"env", "b"}, {"ver", "anything"}};
    const std::map<std::string, std::string> bad{{"env", "c"}};
    struct Case {
        int index;
        const std::map<std::string, std::string>* variables;
        std::string result;
    };
    const std::vector<Case> cases = {
        {0, nullptr, "https://prod.example/v1"},
        {0, &good, "https://b.example/anything"},
        {0, &bad, "ERR:the variable env in the server URL has invalid value c. Must be [a b]"},
        {1, nullptr, "ERR:index 1 out of range 0"},
        {-1, nullptr, "ERR:index -1 out of range 0"},
    };
    const auto servers = variableServers();
    for (const auto& c : cases) {
        auto url = servers.URL(c.index, c.variables);
        EXPECT_EQ(url ? *url : "ERR:" + url.error().message(), c.result);
    }
    EXPECT_EQ(ServerConfigurations{}.URL(0, nullptr).error().message(), "index 0 out of range -1");
}

TEST(ServerSelection, ContextEntries) {
    Configuration cfg = NewConfiguration();
    cfg.OperationServers["Op.Special"] = {{"https://special", "", {}}};
    const std::string op = "BoxAPIService.BoxUploadInvoice";
    struct Case {
        Context ctx;
        std::string key;
        std::string result;
    };
    const std::string prod = cfg.Servers[0].URL, test = cfg.Servers[1].URL;
    const std::vector<Case> cases = {
        {{}, op, prod},
        {{{ContextServerIndex, 1}}, op, test},
        {{{ContextServerIndex, 1}, {ContextOperationServerIndices, std::map<std::string, int>{{op, 0}}}}, op, prod},
        {{{ContextServerIndex, 1}, {ContextOperationServerIndices, std::map<std::string, int>{{"Other", 0}}}},
         op,
         test},
        {{{ContextServerIndex, 2}}, op, "ERR:index 2 out of range 1"},
        {{{ContextServerIndex, 0}}, "Op.Special", "https://special"},
        {{{ContextServerIndex, std::string("1")}},
         op,
         "ERR:Invalid type std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > should be "
         "int"},
        {{{ContextOperationServerIndices, 3}}, op, "ERR:Invalid type int should be map[string]int"},
        {{{ContextServerVariables, 3}},
         op,
         "ERR:ctx value of ContextServerVariables has invalid type int should be map[string]string"},
        {{{ContextOperationServerVariables, 3}},
         op,
         "ERR:ctx value of ContextOperationServerVariables has invalid type int should be "
         "map[string]map[string]string"},
        // A "basic" entry of another kind plays no part in the address.
        {{{ContextBasicAuth, 3}}, op, prod},
    };
    for (const auto& c : cases) {
        auto url = cfg.ServerURLWithContext(&c.ctx, c.key);
        EXPECT_EQ(url ? *url : "ERR:" + url.error().message(), c.result);
    }
    EXPECT_EQ(cfg.ServerURLWithContext(nullptr, op).value(), prod);
    EXPECT_EQ(ContextBasicAuth.String(), "auth basic");
}

TEST(ServerSelection, OperationVariablesWinOverGeneralOnes) {
    Configuration cfg = NewConfiguration();
    cfg.Servers = variableServers();
    const Context ctx{
        {ContextServerVariables, std::map<std::string, std::string>{{"env", "a"}}},
        {ContextOperationServerVariables,
         std::map<std::string, std::map<std::string, std::string>>{{"X.Y", {{"env", "b"}}}}},
    };
    EXPECT_EQ(cfg.ServerURLWithContext(&ctx, "X.Y").value(), "https://b.example/v1");
    EXPECT_EQ(cfg.ServerURLWithContext(&ctx, "X.Z").value(), "https://a.example/v1");
}

TEST(PipelineHelpers, HeaderSelection) {
    EXPECT_EQ(selectHeaderContentType({}), "");
    EXPECT_EQ(selectHeaderContentType({"multipart/form-data"}), "multipart/form-data");
    EXPECT_EQ(selectHeaderContentType({"text/plain", "Application/JSON"}), "application/json");
    EXPECT_EQ(selectHeaderAccept({}), "");
    EXPECT_EQ(selectHeaderAccept({"text/html", "application/pdf", "application/json"}),
              "text/html,application/pdf,application/json");
}

TEST(PipelineHelpers, ContentTypePatterns) {
    struct Case {
        std::string type;
        bool json, xml;
    };
    const std::vector<Case> cases = {
        {"application/json", true, false},
        {"Application/JSON; charset=UTF-8", true, false},
        {"text/json", true, false},
        {"application/problem+json", true, false},
        {"application/xml", false, true},
        {"text/xml; charset=iso-8859-2", false, true},
        {"application/pdf", false, false},
        {"text/html", false, false},
        {"", false, false},
        {"x; text/vnd.a+b+json", true, false},
        {"application/a;b+json", false, false},
        {"application/+json", false, false},
        {"TEXT/XML", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonContentPattern(c.type), c.json) << c.type;
        EXPECT_EQ(xmlContentPattern(c.type), c.xml) << c.type;
    }
}

TEST(PipelineHelpers, Escapes) {
    EXPECT_EQ(escapePathSegment("a/b c?#%"), "a%2Fb%20c%3F%23%25");
    EXPECT_EQ(escapePathSegment("Az09-._~$&+:=@"), "Az09-._~$&+:=@");
    EXPECT_EQ(escapePathSegment("zł"), "z%C5%82");
    EXPECT_EQ(escapeDispositionValue("plain name.zip"), "plain name.zip");
    EXPECT_EQ(escapeDispositionValue("a\"b\\c\r\nd"), "a\\\"b\\\\c%0D%0Ad");
    EXPECT_EQ(encodeQuery({{"b", {"2", "x y"}}, {"a[0]", {"[v]&"}}}), "a[0]=%5Bv%5D%26&b=2&b=x+y");
    EXPECT_EQ(encodeQuery({}), "");
}

TEST(PipelineHelpers, BodiesAndDetection) {
    KsefContractor k{.Identifier = "A&B", .Name = "n", .Address = std::nullopt};
    const auto record = PostBody::ofRecord(k);
    EXPECT_EQ(detectContentType(record), "application/json; charset=utf-8");
    EXPECT_EQ(setBody(record, "application/json").value(), "{\"identifier\":\"A\\u0026B\",\"name\":\"n\"}\n");
    EXPECT_EQ(setBody(record, "text/plain").error().message(), "invalid body type text/plain\n");
    // The body holds its own record: the one it was made from is gone when it is written.
    const auto outlived =
        PostBody::ofRecord(KsefContractor{.Identifier = "1", .Name = "gone", .Address = std::nullopt});
    EXPECT_EQ(setBody(outlived, "application/json").value(), "{\"identifier\":\"1\",\"name\":\"gone\"}\n");
    const PostBody text{PostBody::Kind::Text, "hi", {}};
    EXPECT_EQ(detectContentType(text), "text/plain; charset=utf-8");
    EXPECT_EQ(setBody(text, "application/json").value(), "hi");
    EXPECT_EQ(detectContentType({PostBody::Kind::Bytes, "%PDF-1.4", {}}), "application/pdf");
    EXPECT_EQ(detectContentType({PostBody::Kind::Bytes, std::string("PK\x03\x04", 4), {}}), "application/zip");
    EXPECT_EQ(detectContentType({PostBody::Kind::Bytes, std::string("\x00\x01", 2), {}}), "application/octet-stream");
}

class Pipeline : public ::testing::Test {
protected:
    testkit::FakeServer server;
    APIClient api{[this] {
        Configuration cfg = NewConfiguration();
        cfg.Servers = {{server.origin() + "/base", "", {}}};
        cfg.UserAgent = "agent/1";
        cfg.DefaultHeader = {{"X-Extra", "1"}};
        return cfg;
    }()};
    BoxAPIService box{api};
};

TEST_F(Pipeline, QueryBracketsNoContextAndDefaultHeaders) {
    auto req = api.prepareRequest(nullptr, server.origin() + "/p?z=1", "GET", nullptr, {{"Accept", "a/b"}},
                                  {{"list[]", {"x", "y]"}}}, {}, {});
    ASSERT_TRUE(req) << req.error().message();
    auto res = api.callAPI(*req);
    ASSERT_TRUE(res) << res.error().message();
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.target, "/p?list[]=x&list[]=y%5D&z=1");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_FALSE(r.hasHeader("Content-Type"));
    EXPECT_EQ(r.header("Accept"), "a/b");
    EXPECT_EQ(r.header("User-Agent"), "agent/1");
    EXPECT_EQ(r.header("X-Extra"), "1");
}

TEST_F(Pipeline, FormsAndBodiesDoNotMix) {
    KsefContractor k;
    const auto body = PostBody::ofRecord(k);
    const std::vector<formFile> files{{"x", "", "f", "", nullptr}};
    EXPECT_EQ(api.prepareRequest(nullptr, server.origin(), "POST", &body, {{"Content-Type", "application/json"}}, {},
                                 {}, files)
                  .error()
                  .message(),
              "Cannot specify postBody and multipart form at the same time.");
    const PostBody text{PostBody::Kind::Text, "t", {}};
    EXPECT_EQ(api.prepareRequest(nullptr, server.origin(), "POST", &text,
                                 {{"Content-Type", "application/x-www-form-urlencoded"}}, {}, {{"a", {"1"}}}, {})
                  .error()
                  .message(),
              "Cannot specify postBody and x-www-form-urlencoded form at the same time.");
    auto form = api.prepareRequest(nullptr, server.origin(), "POST", nullptr,
                                   {{"Content-Type", "application/x-www-form-urlencoded"}}, {},
                                   {{"b", {"x y"}}, {"a", {"&"}}}, {});
    ASSERT_TRUE(form && form->body);
    EXPECT_EQ(form->body->render().value_or("?"), "a=%26&b=x+y");
}

TEST_F(Pipeline, FilePartsWithoutNameOrTypeAndEmptyOnes) {
    const std::vector<formFile> files{
        {"", "skipped.bin", "empty", "text/plain", nullptr},
        {"data", "", "plain", "", nullptr},
        {"zz", "/some/dir/name.txt", "named", "text/plain", nullptr},
    };
    auto req = api.prepareRequest(nullptr, server.origin() + "/m", "POST", nullptr,
                                  {{"Content-Type", "multipart/form-data"}}, {}, {}, files);
    ASSERT_TRUE(req) << req.error().message();
    ASSERT_TRUE(api.callAPI(*req));
    const auto r = server.requests().at(0);
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].headers, "Content-Disposition: form-data; name=\"plain\"");
    EXPECT_EQ(r.parts[0].body, "data");
    EXPECT_EQ(r.parts[1].headers,
              "Content-Disposition: form-data; name=\"named\"; filename=\"name.txt\"\r\nContent-Type: text/plain");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
}

TEST_F(Pipeline, FilePartFromAPipeIsReadBeforeSending) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "piped", 5), 5);
    ::close(fds[1]);
    const util::FilePtr source(::fdopen(fds[0], "rb"));
    ASSERT_TRUE(source);
    const std::vector<formFile> files{{"", "p.bin", "file", "", source.get()}};
    auto req = api.prepareRequest(nullptr, server.origin() + "/m", "POST", nullptr, {}, {}, {}, files);
    ASSERT_TRUE(req) << req.error().message();
    ASSERT_TRUE(api.callAPI(*req));
    const auto r = server.requests().at(0);
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].body, "piped");
}

TEST_F(Pipeline, DecodeRules) {
    std::optional<KsefContractor> target;
    EXPECT_TRUE(api.decode(target, "", "text/html"));
    EXPECT_FALSE(target);
    EXPECT_TRUE(api.decode(target, "null", "application/json"));
    EXPECT_FALSE(target);
    EXPECT_EQ(api.decode(target, "{}", "text/html").error().message(), "undefined response type");
    EXPECT_EQ(api.decode(target, "{}", "").error().message(), "undefined response type");
    EXPECT_TRUE(api.decode(target, R"({"identifier":"1","name":"n"})", "Application/JSON; charset=UTF-8"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Name, "n");
    std::string text = "kept";
    EXPECT_TRUE(api.decode(text, "", "text/plain"));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(api.decode(text, "new", "application/octet-stream"));
    EXPECT_EQ(text, "new");
}

TEST_F(Pipeline, DocumentAnswersGoToAnOwnerOnlyTemporaryFile) {
    const OperationSpec op{"Op.Document", "GET", "/doc", {}, {"application/pdf"}};
    // A body of several receive blocks, so that it arrives in pieces.
    std::string pdf = "%PDF-1.7 ";
    while (pdf.size() < 300'000) pdf += std::to_string(pdf.size());
    server.enqueue({200, pdf, "application/pdf"});
    auto call = executeDocumentOperation(api, nullptr, op, {}, nullptr);
    ASSERT_TRUE(call.error) << call.error.error().message();
    ASSERT_TRUE(call.result);
    ASSERT_TRUE(call.response);
    EXPECT_EQ(call.response->body, "");  // never held in memory
    EXPECT_EQ(call.response->documentSize, pdf.size());
    util::TempFile& file = *call.result;
    EXPECT_TRUE(std::filesystem::path(file.path()).filename().string().starts_with("HttpClientFile"));
    const auto perms = std::filesystem::status(file.path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string content;
    ASSERT_TRUE(util::appendRest(content, file.file()));
    EXPECT_EQ(content, pdf);
    const std::string path = file.path();
    call.result.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Pipeline, AnErrorAnswerToADocumentStaysInMemoryAndLeavesNoFile) {
    const OperationSpec op{"Op.Document", "GET", "/doc", {}, {"application/pdf"}};
    const std::string record = R"({"error":{"code":7,"description":"no"}})";
    for (const std::string& body : {record, std::string()}) {
        server.enqueue({404, body});
        auto call = executeDocumentOperation(api, nullptr, op, {}, nullptr);
        EXPECT_FALSE(call.error);
        EXPECT_FALSE(call.result);
        ASSERT_TRUE(call.response);
        EXPECT_EQ(call.response->body, body);
        EXPECT_EQ(call.response->documentSize, 0u);
    }
    server.enqueue({200, ""});
    auto empty = executeDocumentOperation(api, nullptr, op, {}, nullptr);
    EXPECT_TRUE(empty.error);
    EXPECT_FALSE(empty.result);  // an empty document is none
}

TEST_F(Pipeline, RequiredParametersAreCheckedBeforeSending) {
    ApiBoxUploadInvoiceRequest upload{nullptr, &box, std::nullopt};
    EXPECT_EQ(upload.Execute().error.error().message(), "boxUploadInvoiceRequest is required and must be specified");
    ApiBoxUploadBatchRequest batch{nullptr, &box, std::nullopt, std::nullopt};
    EXPECT_EQ(batch.Execute().error.error().message(), "request is required and must be specified");
    EXPECT_EQ(batch.Request(BoxUploadBatchRequest{}).Execute().error.error().message(),
              "file is required and must be specified");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Pipeline, ErrorAnswersCarryTheStatusLineAndTheRecord) {
    server.enqueue({404, R"({"error":{"code":5,"description":"gone"}})"});
    server.enqueue({500, "<html/>", "text/html"});
    auto first = box.BoxUploadInvoiceStatus(nullptr, "u").Execute();
    ASSERT_FALSE(first.error);
    const auto* e = first.error.error().as<GenericOpenAPIError>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Error(), "404 Not Found");
    ASSERT_TRUE(e->Model());
    EXPECT_EQ(e->Model()->Error.Description, "gone");
    ASSERT_TRUE(first.response);
    EXPECT_EQ(first.response->status, 404);
    auto second = box.BoxUploadInvoiceStatus(nullptr, "u").Execute();
    const auto* e2 = second.error.error().as<GenericOpenAPIError>();
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->Error(), "undefined response type");
    EXPECT_EQ(e2->Body(), "<html/>");
    EXPECT_FALSE(e2->Model());
}

}  // namespace
