#pragma once
// BrisvalClient: the one class through which the commands talk to the Brisval service.
// Every operation authenticates with the API key identifier and key (HTTP Basic) and returns
// a record, a flag or a document (an open temporary file, positioned at its start, that goes
// away with its owner), or an error. Every failure comes with an
// error record: the service's own code when the service answered with an error, or a
// ClientError code for failures on this side. The returned error carries that record as its
// payload (err.as<client::Error>()), and the facade keeps it as the last error (GetLastError).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/client_error.hpp"
#include "client/configuration.hpp"
#include "client/http/http_client.hpp"
#include "client/model_box_download_invoices_request.hpp"
#include "client/model_box_upload_batch_request.hpp"
#include "client/model_box_upload_batch_status_response.hpp"
#include "client/model_box_upload_invoice_request.hpp"
#include "client/model_box_upload_invoice_status_response.hpp"
#include "client/model_error.hpp"
#include "client/model_ksef_invoice_metadata_request.hpp"
#include "client/model_ksef_invoice_metadata_response.hpp"
#include "client/model_ksef_invoice_visualize_request.hpp"
#include "client/model_ksef_upo_visualize_request.hpp"
#include "client/taken.hpp"
#include "util/error.hpp"
#include "util/temp_file.hpp"

namespace client {

class APIClient;
class BoxAPIService;
class InvoiceAPIService;
template <class T>
struct CallResult;

class BrisvalClient {
public:
    // baseUrl is stored without its trailing "/" characters. Never fails.
    static BrisvalClient NewBrisvalClient(std::string baseUrl, std::string keyId, std::string key);
    // serviceOrigin() + "/api"
    static BrisvalClient NewProductionBrisvalClient(std::string keyId, std::string key);
    // serviceOrigin() + "/api-test"
    static BrisvalClient NewTestBrisvalClient(std::string keyId, std::string key);

    BrisvalClient(BrisvalClient&&) noexcept;
    BrisvalClient& operator=(BrisvalClient&&) noexcept;
    BrisvalClient(const BrisvalClient&) = delete;
    BrisvalClient& operator=(const BrisvalClient&) = delete;
    ~BrisvalClient();

    // Routes every later request through the proxy (http:// or https://, optional
    // user:password@); the environment's proxy settings no longer apply.
    util::Status SetWebProxy(const std::string& proxyUrl);
    // Ends every later request in which no byte moves either way for this long
    // (http::kDefaultStallLimit until set).
    void SetStallLimit(std::chrono::seconds limit);

    // The record of the last failure; none after a success or before any operation.
    std::shared_ptr<const Error> GetLastError() const;
    // How the last operation ended: whether its request left this machine, the answer's
    // status, the Result flag of a readable record, whether the service sent its error record.
    const CallEnding& LastCallEnding() const { return ending_; }
    // Whether the service took the job of the last starting call (upload invoice, upload
    // batch, download order): takenBy(LastCallEnding()).
    Taken LastRequestTaken() const { return takenBy(ending_); }
    // Whether the last operation went without an answer: no connection, or an answer lost,
    // stalled or cut short on the way.
    bool LastAnswerLost() const { return answerLost_; }
    // The wait that the last answer asked for before a new try (Retry-After of a 429 or 503).
    std::optional<std::chrono::seconds> LastRetryAfter() const { return retryAfter_; }

    util::Result<KsefInvoiceMetadataResponse> KsefInvoiceMetadata(const KsefInvoiceMetadataRequest& request);
    // The rendering, in a temporary file.
    util::Result<util::TempFile> KsefInvoiceVisualize(const KsefInvoiceVisualizeRequest& request);
    util::Result<util::TempFile> KsefUpoVisualize(const KsefUpoVisualizeRequest& request);
    // The answer of the rendering operation that ran last when it is a rendering in format
    // ("pdf" or "html"); the operations themselves hand over any body of a successful answer.
    // The service's error record in it is that error (its text and last-error record as for an
    // error answer); JSON, or an HTML page where a PDF was asked, is ClientError::
    // InvalidResponseFormat with a cause that names what came. A failed answer stays as it is.
    // Only the file's first bytes are read, and the whole of it only when they are JSON.
    util::Result<util::TempFile> Rendering(util::Result<util::TempFile> answer, std::string_view format);
    // The service's Result flag; false without error when the service sent no record.
    util::Result<bool> BoxUploadInvoice(const BoxUploadInvoiceRequest& request);
    util::Result<BoxUploadInvoiceStatusResponse> BoxUploadInvoiceStatus(const std::string& uploadId);
    util::Result<bool> BoxUploadBatchFile(const BoxUploadBatchRequest& request, const std::string& zipPath);
    util::Result<BoxUploadBatchStatusResponse> BoxUploadBatchStatus(const std::string& uploadId);
    util::Result<bool> BoxDownloadInvoices(const BoxDownloadInvoicesRequest& request);
    // The ZIP archive, in a temporary file.
    util::Result<util::TempFile> BoxDownloadInvoicesResult(const std::string& downloadId);

    // The trimmed base address.
    const std::string& Url() const { return url_; }

private:
    BrisvalClient(std::string url, std::string id, std::string key, std::unique_ptr<APIClient> client);

    void clear();
    std::shared_ptr<const Context> ctx() const;
    util::Error set(ClientError code, std::string detail, std::string cause = {});
    // Keeps record as the last error and returns text explained by cause, carrying record.
    util::Error remember(Error record, std::string text, std::string cause);
    util::Error apiError(const util::Error& err, const std::optional<http::Response>& answer);
    // cause, followed by the wait the answer asked for when it named one.
    std::string withWait(std::string cause) const;
    // Keeps how the operation ended as the last call's ending.
    template <class T>
    void note(const CallResult<T>& call);
    template <class T>
    util::Result<T> objectResult(CallResult<T> call);
    template <class T>
    util::Result<bool> flagResult(const CallResult<T>& call);
    util::Result<util::TempFile> document(CallResult<util::TempFile> call);

    std::string url_;
    std::string id_;
    std::string key_;
    std::string app_;
    std::unique_ptr<APIClient> client_;
    // The services work through client_.
    std::unique_ptr<BoxAPIService> box_;
    std::unique_ptr<InvoiceAPIService> invoice_;
    std::shared_ptr<const Error> error_;
    CallEnding ending_;
    bool answerLost_ = false;
    std::optional<std::chrono::seconds> retryAfter_;
    std::string contentType_;  // of the last answer; empty when it named none
};

}  // namespace client
