// The nine operations of the facade against an in-process server: the exact wire form of each
// request and the result made from each answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/brisval_client.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace {

using client::BrisvalClient;

const std::string kBasic = "Basic " + util::base64Encode("key-id:secret");

std::string expectedUserAgent() {
    return std::string("BrisvalClient/2.0.2 gcc/") + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) +
           "." + std::to_string(__GNUC_PATCHLEVEL__) + "-" + std::string(util::platform::osName()) + "-" +
           std::string(util::platform::archName());
}

// What a document holds, read from where it stands.
std::string contentOf(const util::TempFile& document) {
    std::string content;
    EXPECT_TRUE(util::appendRest(content, document.file()));
    return content;
}

class FacadeOperations : public ::testing::Test {
protected:
    testkit::FakeServer server;
    BrisvalClient api = BrisvalClient::NewBrisvalClient(server.origin() + "/api//", "key-id", "secret");

    testkit::RecordedRequest only() {
        auto reqs = server.requests();
        EXPECT_EQ(reqs.size(), 1u);
        return reqs.empty() ? testkit::RecordedRequest{} : reqs.front();
    }
    // Headers every request carries.
    void expectCommon(const testkit::RecordedRequest& r, const std::string& accept) {
        EXPECT_EQ(r.header("Authorization"), kBasic);
        EXPECT_EQ(r.header("User-Agent"), expectedUserAgent());
        EXPECT_EQ(r.header("Accept"), accept);
    }
    void expectJsonPost(const testkit::RecordedRequest& r, const std::string& target, const std::string& accept) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, target);
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        expectCommon(r, accept);
    }
    void expectGet(const testkit::RecordedRequest& r, const std::string& target, const std::string& accept) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, target);
        EXPECT_FALSE(r.hasHeader("Content-Type"));
        EXPECT_EQ(r.body, "");
        expectCommon(r, accept);
    }
};

util::Timestamp at(const char* text) { return util::parseRfc3339(text).value(); }

TEST_F(FacadeOperations, TrailingSlashesOfTheBaseAddressAreDropped) { EXPECT_EQ(api.Url(), server.origin() + "/api"); }

TEST_F(FacadeOperations, BoxUploadInvoice) {
    server.enqueue({200, R"({"result":true})"});
    client::BoxUploadInvoiceRequest req{
        .UploadId = "u-1", .Offline = false, .Notify = true, .Upo = true, .InvoiceData = "PEE+&"};
    auto result = api.BoxUploadInvoice(req);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(*result);
    EXPECT_EQ(api.GetLastError(), nullptr);
    const auto r = only();
    expectJsonPost(r, "/api/box/upload/invoice", "application/json");
    EXPECT_EQ(r.body, R"({"invoiceData":"PEE+\u0026","notify":true,"offline":false,"uploadId":"u-1","upo":true})"
                      "\n");
}

TEST_F(FacadeOperations, BoxUploadInvoiceStatusEscapesTheIdentifierAsOneSegment) {
    server.enqueue({200, R"({"uploadId":"a/b c","sessionId":"s","upo":"UEs=",)"
                         R"("invoiceInfo":{"status":{"code":200,"description":"ok"},"ksefNumber":"K",)"
                         R"("acquisitionDate":"2024-01-31T23:59:59.5+01:00"}})"});
    auto result = api.BoxUploadInvoiceStatus(" a/b c ");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->SessionId, "s");
    EXPECT_EQ(result->Upo, "UEs=");
    EXPECT_EQ(result->InvoiceInfo.Status.Code, 200);
    EXPECT_EQ(result->InvoiceInfo.KsefNumber, "K");
    EXPECT_EQ(util::formatRfc3339(result->InvoiceInfo.AcquisitionDate.value()).value(), "2024-01-31T23:59:59.5+01:00");
    expectGet(only(), "/api/box/upload/invoice/%20a%2Fb%20c%20", "application/json");
}

TEST_F(FacadeOperations, DotSegmentsStayNames) {
    server.enqueue({200, R"({"uploadId":"..","sessionId":"s","invoiceInfo":[]})"});
    ASSERT_TRUE(api.BoxUploadBatchStatus(".."));
    expectGet(only(), "/api/box/upload/batch/%2E%2E", "application/json");
}

TEST_F(FacadeOperations, BoxUploadBatchFileSendsTwoParts) {
    const testkit::ScratchDir dir;
    const std::string zip = dir / "in.zip";
    const std::string content("PK\x03\x04\r\n--not-a-boundary\0\xff", 22);
    ASSERT_TRUE(util::writeFile(zip, content));
    server.enqueue({200, R"({"result":true})"});
    client::BoxUploadBatchRequest req{.UploadId = "u<2>",
                                      .Offline = false,
                                      .Notify = false,
                                      .Upo = true,
                                      .InvoiceVersion = client::KsefInvoiceVersion::V3};
    auto result = api.BoxUploadBatchFile(req, zip);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(*result);
    const auto r = only();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/box/upload/batch");
    expectCommon(r, "application/json");
    const auto type = r.header("Content-Type").value_or("");
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].headers, "Content-Disposition: form-data; name=\"request\"\r\nContent-Type: application/json");
    EXPECT_EQ(r.parts[0].body,
              R"({"invoiceVersion":"v3","notify":false,"offline":false,"uploadId":"u\u003c2\u003e","upo":true})");
    EXPECT_EQ(r.parts[1].headers,
              "Content-Disposition: form-data; name=\"file\"; filename=\"in.zip\"\r\nContent-Type: application/zip");
    EXPECT_EQ(r.parts[1].body, content);
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_TRUE(r.body.ends_with("\r\n--" + boundary + "--\r\n"));
}

TEST_F(FacadeOperations, BatchFileNameWithQuoteOrLineBreakIsEscaped) {
    const testkit::ScratchDir dir;
    const std::string zip = dir / "a\"b\\c\r\nd.zip";
    ASSERT_TRUE(util::writeFile(zip, "PK"));
    server.enqueue({200, R"({"result":true})"});
    auto result = api.BoxUploadBatchFile({.UploadId = "u",
                                          .Offline = false,
                                          .Notify = false,
                                          .Upo = std::nullopt,
                                          .InvoiceVersion = client::KsefInvoiceVersion::V3},
                                         zip);
    ASSERT_TRUE(result) << result.error().message();
    const auto r = only();
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[1].headers,
              "Content-Disposition: form-data; name=\"file\"; filename=\"a\\\"b\\\\c%0D%0Ad.zip\"\r\n"
              "Content-Type: application/zip");
    EXPECT_EQ(r.parts[1].body, "PK");
}

TEST_F(FacadeOperations, EmptyBatchFileSendsNoFilePart) {
    const testkit::ScratchDir dir;
    const std::string zip = dir / "empty.zip";
    ASSERT_TRUE(util::writeFile(zip, ""));
    server.enqueue({200, R"({"result":false})"});
    auto result = api.BoxUploadBatchFile({.UploadId = "u",
                                          .Offline = true,
                                          .Notify = false,
                                          .Upo = std::nullopt,
                                          .InvoiceVersion = client::KsefInvoiceVersion::V3},
                                         zip);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(*result);
    const auto r = only();
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].name, "request");
}

TEST_F(FacadeOperations, BoxUploadBatchStatus) {
    server.enqueue({200, R"({"uploadId":"u","sessionId":"s","invoiceInfo":[{"status":{"code":200,"description":"a"}},)"
                         R"({"status":{"code":410,"description":"b","details":"d"},"ordinal":2}]})"});
    auto result = api.BoxUploadBatchStatus("u");
    ASSERT_TRUE(result) << result.error().message();
    ASSERT_EQ(result->InvoiceInfo.size(), 2u);
    EXPECT_EQ(result->InvoiceInfo[1].Status.Details, "d");
    EXPECT_EQ(result->InvoiceInfo[1].Ordinal, 2);
    EXPECT_EQ(result->Upo, std::nullopt);
    expectGet(only(), "/api/box/upload/batch/u", "application/json");
}

TEST_F(FacadeOperations, BoxDownloadInvoices) {
    server.enqueue({200, R"({"result":true})"});
    client::BoxDownloadInvoicesRequest req{.DownloadId = "d",
                                           .Notify = false,
                                           .SubjectType = "Subject1",
                                           .Range = {at("2024-01-01T00:00:00+01:00"), at("2024-01-31T23:59:59Z")}};
    auto result = api.BoxDownloadInvoices(req);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(*result);
    const auto r = only();
    expectJsonPost(r, "/api/box/download/invoices", "application/json");
    EXPECT_EQ(r.body, R"({"downloadId":"d","notify":false,"range":{"from":"2024-01-01T00:00:00+01:00",)"
                      R"("to":"2024-01-31T23:59:59Z"},"subjectType":"Subject1"})"
                      "\n");
}

TEST_F(FacadeOperations, BoxDownloadInvoicesResultGivesTheArchiveInAFile) {
    const std::string zip("PK\x05\x06\0\0", 6);
    server.enqueue({200, zip, "application/zip"});
    auto result = api.BoxDownloadInvoicesResult("d-1");
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(contentOf(*result), zip);
    expectGet(only(), "/api/box/download/invoices/d-1", "application/zip,application/json");
}

TEST_F(FacadeOperations, KsefInvoiceMetadata) {
    server.enqueue({200,
                    R"({"hasMore":true,"isTruncated":false,"invoices":[{"invoiceType":"VAT","invoiceNumber":"F/1",)"
                    R"("ksefNumber":"K","issueDate":"2024-01-02","seller":{"identifier":"1","name":"S"},)"
                    R"("buyer":{"identifier":"2","name":"B","address":"A"},"currency":"PLN","netAmount":100,)"
                    R"("vatAmount":23.5,"grossAmount":123.5,"acquisitionDate":"2024-01-02T10:00:00+01:00",)"
                    R"("permanentStorageDate":"2024-01-02T10:00:01.123Z","invoicingMode":"online"}]})",
                    "application/json; charset=utf-8"});
    client::KsefInvoiceMetadataRequest req{.SubjectType = "Subject2",
                                           .Range = {at("2024-01-01T00:00:00Z"), at("2024-02-01T00:00:00Z")},
                                           .PageOffset = 0,
                                           .PageSize = 200,
                                           .SortAsc = true};
    auto result = api.KsefInvoiceMetadata(req);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(result->HasMore);
    ASSERT_EQ(result->Invoices.size(), 1u);
    EXPECT_EQ(result->Invoices[0].Buyer.Address, "A");
    EXPECT_EQ(result->Invoices[0].GrossAmount, 123.5);
    const auto r = only();
    expectJsonPost(r, "/api/invoice/metadata", "application/json");
    EXPECT_EQ(r.body,
              R"({"pageOffset":0,"pageSize":200,"range":{"from":"2024-01-01T00:00:00Z","to":"2024-02-01T00:00:00Z"},)"
              R"("sortAsc":true,"subjectType":"Subject2"})"
              "\n");
}

TEST_F(FacadeOperations, KsefInvoiceVisualizeTakesAnyContentTypeAndItsFileGoesWithItsOwner) {
    server.enqueue({200, R"({"json":"is a document here"})", "application/json"});
    client::KsefInvoiceVisualizeRequest req{.TemplateName = std::nullopt,
                                            .Offline = false,
                                            .InvoiceKsefNumber = "K",
                                            .InvoiceData = "PD94",
                                            .OutputFormat = "html",
                                            .OutputLanguage = "pl"};
    auto result = api.KsefInvoiceVisualize(req);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(contentOf(*result), R"({"json":"is a document here"})");
    // The file of the answer, in the temporary folder, lasts as long as its owner.
    const std::filesystem::path file = result->path();
    EXPECT_TRUE(std::filesystem::equivalent(file.parent_path(), std::filesystem::temp_directory_path()));
    EXPECT_TRUE(file.filename().string().starts_with("HttpClientFile"));
    EXPECT_TRUE(std::filesystem::exists(file));
    result = std::unexpected(util::Error("let go"));
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto r = only();
    expectJsonPost(r, "/api/invoice/visualize", "text/html,application/pdf,application/json");
    EXPECT_EQ(
        r.body,
        R"({"invoiceData":"PD94","invoiceKsefNumber":"K","offline":false,"outputFormat":"html","outputLanguage":"pl"})"
        "\n");
}

TEST_F(FacadeOperations, KsefUpoVisualize) {
    server.enqueue({200, "%PDF-1.7", "application/pdf"});
    auto result = api.KsefUpoVisualize({.UpoData = "PFU+", .OutputFormat = "pdf", .OutputLanguage = "en"});
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(contentOf(*result), "%PDF-1.7");
    const auto r = only();
    expectJsonPost(r, "/api/invoice/upo/visualize", "application/pdf,application/json");
    EXPECT_EQ(r.body, "{\"outputFormat\":\"pdf\",\"outputLanguage\":\"en\",\"upoData\":\"PFU+\"}\n");
}

TEST_F(FacadeOperations, ProductionAndTestAddressesComeFromTheServiceOrigin) {
    auto prod = BrisvalClient::NewProductionBrisvalClient("a", "b");
    auto test = BrisvalClient::NewTestBrisvalClient("a", "b");
    EXPECT_EQ(prod.Url(), "https://api.brisval.pl/api");
    EXPECT_EQ(test.Url(), "https://api.brisval.pl/api-test");
}

}  // namespace
