/*
 * Declares request objects that gather an operation's arguments and the service that runs them. A
 * caller obtains or fills in a request, then calls its Execute, which hands the request back to
 * the service it points to. Requests share ownership of the context but merely borrow the service,
 * and the service in turn borrows the client, so client and service must outlive the requests made
 * from them.
 */
#pragma once
// The six operations of the service's box: uploads of invoices and batches, their status,
// and downloads of invoice archives.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "client/configuration.hpp"
#include "client/model_box_download_invoices_request.hpp"
#include "client/model_box_download_invoices_response.hpp"
#include "client/model_box_upload_batch_request.hpp"
#include "client/model_box_upload_batch_response.hpp"
#include "client/model_box_upload_batch_status_response.hpp"
#include "client/model_box_upload_invoice_request.hpp"
#include "client/model_box_upload_invoice_response.hpp"
#include "client/model_box_upload_invoice_status_response.hpp"
#include "client/operation.hpp"
#include "util/temp_file.hpp"

namespace client {

// Declared ahead because the requests point to the service while the service's methods take and
// return the requests.
class BoxAPIService;
using ContextPtr = std::shared_ptr<const Context>;

// An open file (borrowed; its owner closes it) and the name it was opened under.
struct OpenFile {
    // Copying an OpenFile copies this pointer, so no copy may close the file while another is
    // still in use.
    std::FILE* file = nullptr;
    // Sent as the file name of the uploaded part; it is not used to open the file again.
    std::string name;
};

// An empty optional marks a record that was not given, which Execute reports as a missing
// parameter instead of sending a default record.
struct ApiBoxUploadInvoiceRequest {
    ContextPtr ctx;
    // Null until set, and Execute does not test it.
    BoxAPIService* ApiService = nullptr;
    std::optional<client::BoxUploadInvoiceRequest> boxUploadInvoiceRequest;
    CallResult<BoxUploadInvoiceResponse> Execute() const;
};

struct ApiBoxUploadInvoiceStatusRequest {
    ContextPtr ctx;
    BoxAPIService* ApiService = nullptr;
    // Fills the placeholder in the endpoint's path; unlike the optional records of other requests,
    // it has no separate state for "not given".
    std::string uploadId;
    CallResult<BoxUploadInvoiceStatusResponse> Execute() const;
};

// Both the record and the file are required. Request and File return changed copies, so their
// results must be used: calling File(f) and ignoring the result leaves this object without a file.
struct ApiBoxUploadBatchRequest {
    ContextPtr ctx;
    BoxAPIService* ApiService = nullptr;
    std::optional<BoxUploadBatchRequest> request;
    std::optional<OpenFile> file;

    ApiBoxUploadBatchRequest Request(BoxUploadBatchRequest r) const;
    ApiBoxUploadBatchRequest File(OpenFile f) const;
    CallResult<BoxUploadBatchResponse> Execute() const;
};

struct ApiBoxUploadBatchStatusRequest {
    ContextPtr ctx;
    BoxAPIService* ApiService = nullptr;
    std::string uploadId;
    CallResult<BoxUploadBatchStatusResponse> Execute() const;
};

// The record must be set before Execute; the archive itself is fetched by a separate request that
// takes a download identifier.
struct ApiBoxDownloadInvoicesRequest {
    ContextPtr ctx;
    BoxAPIService* ApiService = nullptr;
    std::optional<client::BoxDownloadInvoicesRequest> boxDownloadInvoicesRequest;
    CallResult<BoxDownloadInvoicesResponse> Execute() const;
};

struct ApiBoxDownloadInvoicesResultRequest {
    ContextPtr ctx;
    BoxAPIService* ApiService = nullptr;
    std::string downloadId;
    // An open temporary file holding the archive; its receiver closes and deletes it.
    CallResult<util::TempFile> Execute() const;
};

// Holds nothing but the client pointer, so what differs between calls travels in the request
// objects.
class BoxAPIService {
public:
    // Stores the address of the client without taking ownership; a temporary client would leave
    // the pointer dangling.
    explicit BoxAPIService(APIClient& client) : client_(&client) {}

    ApiBoxUploadInvoiceStatusRequest BoxUploadInvoiceStatus(ContextPtr ctx, std::string uploadId);
    ApiBoxUploadBatchStatusRequest BoxUploadBatchStatus(ContextPtr ctx, std::string uploadId);
    ApiBoxDownloadInvoicesResultRequest BoxDownloadInvoicesResult(ContextPtr ctx, std::string downloadId);

    // These methods take the request by constant reference and leave its arguments in place, so
    // the same request can be executed again.
    CallResult<BoxUploadInvoiceResponse> BoxUploadInvoiceExecute(const ApiBoxUploadInvoiceRequest& r);
    CallResult<BoxUploadInvoiceStatusResponse> BoxUploadInvoiceStatusExecute(const ApiBoxUploadInvoiceStatusRequest& r);
    CallResult<BoxUploadBatchResponse> BoxUploadBatchExecute(const ApiBoxUploadBatchRequest& r);
    CallResult<BoxUploadBatchStatusResponse> BoxUploadBatchStatusExecute(const ApiBoxUploadBatchStatusRequest& r);
    CallResult<BoxDownloadInvoicesResponse> BoxDownloadInvoicesExecute(const ApiBoxDownloadInvoicesRequest& r);
    CallResult<util::TempFile> BoxDownloadInvoicesResultExecute(const ApiBoxDownloadInvoicesResultRequest& r);

private:
    APIClient* client_;
};

}  // namespace client
