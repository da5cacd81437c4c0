// Every way an operation of the facade can fail: the returned text and the last-error record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/brisval_client.hpp"
#include "testkit/fake_server.hpp"
#include "util/file.hpp"
#include "util/timestamp.hpp"

namespace {

using client::BrisvalClient;

const std::string k5001 = "5001: Nieprawidłowy parametr wejściowy funkcji";
const std::string k5004 = "5004: Odpowiedź serwisu Brisval ma nieprawidłowy format";
const std::string k5005 = "5005: Funkcja wygenerowała wyjątek";

class FacadeErrors : public ::testing::Test {
protected:
    testkit::FakeServer server;
    BrisvalClient api = BrisvalClient::NewBrisvalClient(server.origin() + "/api", "id", "key");

    void expectLast(std::int32_t code, const std::string& description, std::optional<std::string> details) {
        const auto last = api.GetLastError();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Code, code);
        EXPECT_EQ(last->Description, description);
        EXPECT_EQ(last->Details, details);
    }
    // The returned error carries the same record.
    void expectCarried(const util::Error& e) {
        const auto* carried = e.as<client::Error>();
        ASSERT_NE(carried, nullptr) << e.message();
        const auto last = api.GetLastError();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(carried->Code, last->Code);
        EXPECT_EQ(carried->Description, last->Description);
        EXPECT_EQ(carried->Details, last->Details);
    }
    void expectClientError(const util::Error& e, std::int32_t code, std::optional<std::string> details) {
        const std::string text = code == 5001 ? k5001 : code == 5004 ? k5004 : k5005;
        EXPECT_EQ(e.message(), text);
        expectLast(code, std::string(client::Message(code)), std::move(details));
        expectCarried(e);
    }
};

// A few texts exactly as users read them (the three above among them), and for every other
// code of the range a text of its own; codes outside the range have none.
TEST(ClientErrorMessages, CodesHaveTheirOwnTextsAndUnknownCodesNone) {
    EXPECT_EQ("5001: " + std::string(client::Message(client::ClientError::InvalidParameter)), k5001);
    EXPECT_EQ("5004: " + std::string(client::Message(client::ClientError::InvalidResponseFormat)), k5004);
    EXPECT_EQ("5005: " + std::string(client::Message(client::ClientError::Exception)), k5005);
    EXPECT_EQ(client::Message(client::ClientError::ConnectionFailed),
              "Nie udało się nawiązać połączenia z serwisem Brisval");
    EXPECT_EQ(client::Message(client::ClientError::JsonConversion),
              "Nie udała się konwersja JSON na obiekt modelu lub odwrotna");
    std::set<std::string_view> texts;
    for (std::int32_t code = 5001; code <= 5012; ++code) {
        EXPECT_FALSE(client::Message(code).empty()) << code;
        texts.insert(client::Message(code));
    }
    EXPECT_EQ(texts.size(), 12u);
    for (const std::int32_t code : {0, 5000, 5013}) EXPECT_EQ(client::Message(code), "") << code;
}

TEST_F(FacadeErrors, BlankIdentifiersPathsAndProxyTextsAreRejectedWithoutSending) {
    const auto check = [&](const util::Error& e) { expectClientError(e, 5001, std::nullopt); };
    check(api.BoxUploadInvoiceStatus("   ").error());
    check(api.BoxUploadBatchStatus("").error());
    check(api.BoxDownloadInvoicesResult("\t\n").error());
    check(api.BoxUploadBatchFile(client::BoxUploadBatchRequest(), " ").error());
    check(api.SetWebProxy("  ").error());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FacadeErrors, UnopenableBatchFileNamesTheOpenError) {
    const std::string path = "/nonexistent-dir/batch.zip";
    auto r = api.BoxUploadBatchFile(client::BoxUploadBatchRequest(), path);
    ASSERT_FALSE(r);
    expectClientError(r.error(), 5001, "open /nonexistent-dir/batch.zip: no such file or directory");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FacadeErrors, ProxyTexts) {
    struct Case {
        std::string proxy;
        std::optional<std::string> details;  // nullopt: accepted
    };
    const std::vector<Case> cases = {
        {"localhost:8080", "proxy URL must include scheme and host"},
        {"http://", "proxy URL must include scheme and host"},
        {"/just/a/path", "proxy URL must include scheme and host"},
        {"http://proxy\n:8080", "parse proxy URL: invalid control character in URL"},
        {"http://user:pa55@proxy.example:3128", std::nullopt},
        {"https://proxy.example", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = api.SetWebProxy(c.proxy);
        if (!c.details) {
            EXPECT_TRUE(r) << c.proxy;
            EXPECT_EQ(api.GetLastError(), nullptr);
            continue;
        }
        ASSERT_FALSE(r) << c.proxy;
        expectClientError(r.error(), 5001, c.details);
        EXPECT_EQ(r.error().message().find("pa55"), std::string::npos);
    }
}

TEST_F(FacadeErrors, ConnectionRefusedIsATransportFailure) {
    int port = 0;
    {
        testkit::FakeServer gone;
        port = gone.port();
    }
    auto closed =
        BrisvalClient::NewBrisvalClient("http://127.0.0.1:" + std::to_string(port) + "/api", "id", "secret-key");
    auto r = closed.BoxUploadInvoiceStatus("u");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), k5005);
    const auto last = closed.GetLastError();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Code, 5005);
    ASSERT_TRUE(last->Details);
    EXPECT_NE(last->Details->find("Couldn't connect to server"), std::string::npos) << *last->Details;
    EXPECT_EQ(last->Details->find("secret-key"), std::string::npos);
}

TEST_F(FacadeErrors, UnwritableRequestRecordFailsBeforeSending) {
    client::KsefInvoiceMetadataRequest req;
    req.Range.From =
        util::fromCivil({.year = 10000, .month = 1, .day = 1, .hour = 0, .minute = 0, .second = 0, .nanos = 0}, 0);
    auto r = api.KsefInvoiceMetadata(req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), k5005);
    const auto last = api.GetLastError();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Code, 5005);
    EXPECT_TRUE(last->Details.has_value());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FacadeErrors, ServiceErrorRecordsBecomeTheLastError) {
    struct Case {
        int status;
        std::string body;
        std::string text;
        std::int32_t code;
        std::string description;
        std::optional<std::string> details;
    };
    const std::vector<Case> cases = {
        {400, R"({"error":{"code":100,"description":"x"}})", "x (code: 100)", 100, "x", std::nullopt},
        {404, R"({"error":{"code":150,"description":"W toku","details":"d"},"extra":1})", "W toku (code: 150): d", 150,
         "W toku", "d"},
        {500, R"({"error":{"code":0,"description":""}})", " (code: 0)", 0, "", std::nullopt},
        {302, R"({"error":{"code":7,"description":"moved"}})", "moved (code: 7)", 7, "moved", std::nullopt},
    };
    for (const auto& c : cases) {
        server.enqueue({c.status, c.body});
        auto r = api.BoxUploadInvoiceStatus("u");
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error().message(), c.text);
        expectLast(c.code, c.description, c.details);
        expectCarried(r.error());
    }
}

TEST_F(FacadeErrors, UnusableAnswers) {
    struct Case {
        int status;
        std::string body;
        std::string contentType;
        std::int32_t code;
        std::optional<std::string> details;
    };
    const std::vector<Case> cases = {
        // An error status with an empty body reads as an empty error record.
        {503, "", "application/json", 0, std::nullopt},
        {500, "<html><body>down</body></html>", "text/html", 5004, "undefined response type"},
        {401, R"({"message":"no"})", "application/json", 5004, "no value given for required property error"},
        {401, R"({"error":{"description":"no code"}})", "application/json", 5004,
         "no value given for required property code"},
        {200, "", "application/json", 5004, std::nullopt},
        {200, "null", "application/json", 5004, std::nullopt},
        {200, "<html/>", "text/html", 5004, "undefined response type"},
        {200, R"({"uploadId":"u","sessionId":"s"})", "application/json", 5004,
         "no value given for required property invoiceInfo"},
        {200, R"({"uploadId":"u","sessionId":"s","invoiceInfo":{}})", "application/json", 5004,
         "no value given for required property status"},
    };
    for (const auto& c : cases) {
        server.enqueue({c.status, c.body, c.contentType});
        auto r = api.BoxUploadInvoiceStatus("u");
        ASSERT_FALSE(r) << c.body;
        if (c.code == 0) {
            EXPECT_EQ(r.error().message(), " (code: 0)");
            const util::Error* cause = r.error().unshownCause();
            EXPECT_EQ(cause ? cause->message() : "no cause",
                      "the service answered 503 Service Unavailable with an empty body");
            expectLast(0, "", std::nullopt);
        } else {
            expectClientError(r.error(), c.code, c.details);
        }
    }
}

TEST_F(FacadeErrors, UndecodableFlagAnswerNamesTheDecodingError) {
    server.enqueue({200, R"({"result":"yes"})"});
    auto r = api.BoxUploadInvoice(client::BoxUploadInvoiceRequest());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), k5004);
    const auto last = api.GetLastError();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Code, 5004);
    EXPECT_EQ(last->Details, "json: cannot read string as flag for key \"result\"");
}

TEST_F(FacadeErrors, FlagOperationWithoutRecordIsFalseWithoutError) {
    server.enqueue({200, ""});
    server.enqueue({200, "null"});
    for (int i = 0; i < 2; ++i) {
        auto r = api.BoxDownloadInvoices(client::BoxDownloadInvoicesRequest());
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_FALSE(*r);
        EXPECT_EQ(api.GetLastError(), nullptr);
    }
}

TEST_F(FacadeErrors, FileOperationWithEmptyBodyIsAFormatError) {
    server.enqueue({200, "", "application/zip"});
    auto r = api.BoxDownloadInvoicesResult("d");
    ASSERT_FALSE(r);
    expectClientError(r.error(), 5004, std::nullopt);
}

TEST_F(FacadeErrors, FileOperationErrorStatusUsesTheServiceRecord) {
    server.enqueue({400, R"({"error":{"code":150,"description":"busy"}})"});
    auto r = api.KsefUpoVisualize(client::KsefUpoVisualizeRequest());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "busy (code: 150)");
    expectLast(150, "busy", std::nullopt);
}

TEST_F(FacadeErrors, SuccessAfterFailureClearsTheLastError) {
    server.enqueue({500, R"({"error":{"code":1,"description":"x"}})"});
    server.enqueue({200, R"({"result":true})"});
    ASSERT_FALSE(api.BoxUploadInvoice(client::BoxUploadInvoiceRequest()));
    ASSERT_NE(api.GetLastError(), nullptr);
    auto ok = api.BoxUploadInvoice(client::BoxUploadInvoiceRequest());
    ASSERT_TRUE(ok);
    EXPECT_EQ(api.GetLastError(), nullptr);
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FacadeProxy, EnvironmentProxyServesUntilAProxyIsSetThenOnlyThatOne) {
    testkit::FakeServer envProxy;
    testkit::FakeServer setProxy;
    envProxy.setDefault({200, R"({"result":true})"});
    setProxy.setDefault({200, R"({"result":true})"});
    ScopedEnv http("http_proxy", envProxy.origin());
    ScopedEnv noProxy("no_proxy", "");
    ScopedEnv noProxyUpper("NO_PROXY", "");
    // The target is never contacted directly: only the proxies answer.
    auto api = BrisvalClient::NewBrisvalClient("http://service.invalid:9/api", "id", "key");
    ASSERT_TRUE(api.BoxUploadInvoice(client::BoxUploadInvoiceRequest()));
    ASSERT_EQ(envProxy.requests().size(), 1u);
    EXPECT_EQ(envProxy.requests()[0].target, "http://service.invalid:9/api/box/upload/invoice");

    ASSERT_TRUE(api.SetWebProxy("http://user:p%40ss@127.0.0.1:" + std::to_string(setProxy.port())));
    auto r = api.BoxUploadInvoice(client::BoxUploadInvoiceRequest());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(envProxy.requests().size(), 1u);
    ASSERT_EQ(setProxy.requests().size(), 1u);
    const auto req = setProxy.requests()[0];
    EXPECT_EQ(req.target, "http://service.invalid:9/api/box/upload/invoice");
    EXPECT_EQ(req.header("Proxy-Authorization"), "Basic dXNlcjpwQHNz");  // user:p@ss
    EXPECT_EQ(req.header("Authorization"), "Basic aWQ6a2V5");            // id:key
}

// What a successful answer to a rendering holds when it is no rendering: the service's error
// record is that error; JSON, or an HTML page where a PDF was asked, is an answer of the wrong
// type whose cause names what came. A rendering of the right kind passes unchanged.
TEST_F(FacadeErrors, ARenderingThatIsNoneIsAnError) {
    struct Row {
        const char* name;
        std::string format;
        testkit::Reply reply;
        std::string text;  // empty: the rendering passes
        std::string cause;
        std::int32_t code = 0;
    };
    const std::string record = R"({"error":{"code":110,"description":"Nieprawidłowy dokument","details":"x"}})";
    const std::vector<Row> rows{
        {"an error record for a PDF",
         "pdf",
         {200, record, "application/json"},
         "Nieprawidłowy dokument (code: 110): x",
         "the service answered 200 with its error record where a PDF was asked",
         110},
        {"an error record without a type, for HTML",
         "html",
         {200, R"(  {"error":{"code":7,"description":"Brak"}})", ""},
         "Brak (code: 7)",
         "the service answered 200 with its error record where an HTML page was asked",
         7},
        {"an error record called a PDF",
         "pdf",
         {200, record, "application/pdf"},
         "Nieprawidłowy dokument (code: 110): x",
         "the service answered 200 with its error record where a PDF was asked",
         110},
        {"other JSON for HTML",
         "html",
         {200, R"({"json":"is no page"})", "application/json"},
         k5004,
         "the service answered 200 with JSON (Content-Type: application/json) where an HTML page was asked",
         5004},
        {"a JSON list for a PDF",
         "pdf",
         {200, "[]", "text/plain"},
         k5004,
         "the service answered 200 with JSON (Content-Type: text/plain) where a PDF was asked",
         5004},
        {"an HTML page for a PDF",
         "pdf",
         {200, "<!DOCTYPE html><html><body>Login</body></html>", "text/html"},
         k5004,
         "the service answered 200 with an HTML page (Content-Type: text/html) where a PDF was asked",
         5004},
        {"an HTML page without a type for a PDF",
         "pdf",
         {200, "\n<HTML><body>Proxy</body></HTML>", ""},
         k5004,
         "the service answered 200 with an HTML page (Content-Type: text/plain) where a PDF was asked",
         5004},
        {"an HTML page called a PDF",
         "pdf",
         {200, "<p>x</p>", "text/html; charset=utf-8"},
         k5004,
         "the service answered 200 with an HTML page (Content-Type: text/html; charset=utf-8) where a PDF was asked",
         5004},
        {"a PDF", "pdf", {200, "%PDF-1.7 binary", "application/pdf"}, "", ""},
        {"a PDF of no named type", "pdf", {200, "%PDF-1.7 binary", "application/octet-stream"}, "", ""},
        {"an HTML page", "html", {200, "<!DOCTYPE html><html></html>", "text/html"}, "", ""},
        {"a PDF for HTML", "html", {200, "%PDF-1.7", "application/pdf"}, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool upo : {false, true}) {
            server.enqueue(row.reply);
            auto answer =
                upo ? api.KsefUpoVisualize({.UpoData = "PFU+", .OutputFormat = row.format, .OutputLanguage = "pl"})
                    : api.KsefInvoiceVisualize({.TemplateName = std::nullopt,
                                                .Offline = true,
                                                .InvoiceKsefNumber = std::nullopt,
                                                .InvoiceData = "PD94",
                                                .OutputFormat = row.format,
                                                .OutputLanguage = "pl"});
            ASSERT_TRUE(answer) << answer.error().message();
            const auto checked = api.Rendering(std::move(answer), row.format);
            if (row.text.empty()) {
                ASSERT_TRUE(checked) << checked.error().message();
                std::string bytes;  // the whole rendering, read from its start
                ASSERT_TRUE(util::appendRest(bytes, checked->file()));
                EXPECT_EQ(bytes, row.reply.body);
                EXPECT_EQ(api.GetLastError(), nullptr);
                continue;
            }
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().message(), row.text);
            ASSERT_NE(checked.error().cause(), nullptr);
            EXPECT_EQ(checked.error().cause()->message(), row.cause);
            ASSERT_NE(api.GetLastError(), nullptr);
            EXPECT_EQ(api.GetLastError()->Code, row.code);
            expectCarried(checked.error());
            EXPECT_EQ(api.LastCallEnding().errorRecord, row.code != 5004);
        }
    }
    // A failed operation stays as it failed.
    server.enqueue({400, record});
    const auto failed =
        api.Rendering(api.KsefUpoVisualize({.UpoData = "", .OutputFormat = "pdf", .OutputLanguage = "pl"}), "pdf");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Nieprawidłowy dokument (code: 110): x");
}

}  // namespace
