/*
 * Carries out the box operations, each as one HTTP exchange. A request value holds the context, a
 * pointer to the service and the parameters; its Execute passes the value to the matching service
 * method. That method checks the parameters that may be missing, picks the operation's constant
 * spec and calls executeOperation, or executeDocumentOperation when the answer is a file. The
 * request keeps a plain pointer to the service, so the service must outlive it.
 */
#include "client/api_box.hpp"

namespace client {
namespace {

// The fields are the operation's name, the method, the path, the content types of the request body
// and those of the answer; a GET without a body leaves the fourth one empty.
const OperationSpec kUploadInvoice{
    "BoxAPIService.BoxUploadInvoice", "POST", "/box/upload/invoice", {"application/json"}, {"application/json"}};
// The name in braces must equal the key that BoxUploadInvoiceStatusExecute passes with the id,
// here "uploadId".
const OperationSpec kUploadInvoiceStatus{
    "BoxAPIService.BoxUploadInvoiceStatus", "GET", "/box/upload/invoice/{uploadId}", {}, {"application/json"}};
// The body is a form, so BoxUploadBatchExecute passes files and a null body.
const OperationSpec kUploadBatch{
    "BoxAPIService.BoxUploadBatch", "POST", "/box/upload/batch", {"multipart/form-data"}, {"application/json"}};
const OperationSpec kUploadBatchStatus{
    "BoxAPIService.BoxUploadBatchStatus", "GET", "/box/upload/batch/{uploadId}", {}, {"application/json"}};
const OperationSpec kDownloadInvoices{
    "BoxAPIService.BoxDownloadInvoices", "POST", "/box/download/invoices", {"application/json"}, {"application/json"}};
// Two answer types are listed because the path can answer with the archive or with JSON.
const OperationSpec kDownloadInvoicesResult{"BoxAPIService.BoxDownloadInvoicesResult",
                                            "GET",
                                            "/box/download/invoices/{downloadId}",
                                            {},
                                            {"application/zip", "application/json"}};

}  // namespace

CallResult<BoxUploadInvoiceResponse> ApiBoxUploadInvoiceRequest::Execute() const {
    return ApiService->BoxUploadInvoiceExecute(*this);
}
CallResult<BoxUploadInvoiceStatusResponse> ApiBoxUploadInvoiceStatusRequest::Execute() const {
    return ApiService->BoxUploadInvoiceStatusExecute(*this);
}
CallResult<BoxUploadBatchResponse> ApiBoxUploadBatchRequest::Execute() const {
    return ApiService->BoxUploadBatchExecute(*this);
}
CallResult<BoxUploadBatchStatusResponse> ApiBoxUploadBatchStatusRequest::Execute() const {
    return ApiService->BoxUploadBatchStatusExecute(*this);
}
CallResult<BoxDownloadInvoicesResponse> ApiBoxDownloadInvoicesRequest::Execute() const {
    return ApiService->BoxDownloadInvoicesExecute(*this);
}
CallResult<util::TempFile> ApiBoxDownloadInvoicesResultRequest::Execute() const {
    return ApiService->BoxDownloadInvoicesResultExecute(*this);
}

// Changes a copy and leaves the value it is called on untouched, so calls can be chained:
// Request(r).File(f) gives a value with both parts, in either order.
ApiBoxUploadBatchRequest ApiBoxUploadBatchRequest::Request(BoxUploadBatchRequest r) const {
    auto copy = *this;
    copy.request = std::move(r);
    return copy;
}

// The copy takes over the open handle, not the file's content, so the handle must stay open until
// Execute has returned.
ApiBoxUploadBatchRequest ApiBoxUploadBatchRequest::File(OpenFile f) const {
    auto copy = *this;
    copy.file = std::move(f);
    return copy;
}

// Sends nothing yet; the exchange takes place in Execute.
ApiBoxUploadInvoiceStatusRequest BoxAPIService::BoxUploadInvoiceStatus(ContextPtr ctx, std::string uploadId) {
    return {std::move(ctx), this, std::move(uploadId)};
}
ApiBoxUploadBatchStatusRequest BoxAPIService::BoxUploadBatchStatus(ContextPtr ctx, std::string uploadId) {
    return {std::move(ctx), this, std::move(uploadId)};
}
ApiBoxDownloadInvoicesResultRequest BoxAPIService::BoxDownloadInvoicesResult(ContextPtr ctx, std::string downloadId) {
    return {std::move(ctx), this, std::move(downloadId)};
}

// An absent record ends the call before anything is sent. The body is a local whose address is
// passed on, which holds because the exchange is over when executeOperation returns.
CallResult<BoxUploadInvoiceResponse> BoxAPIService::BoxUploadInvoiceExecute(const ApiBoxUploadInvoiceRequest& r) {
    if (!r.boxUploadInvoiceRequest) return missingParameter<BoxUploadInvoiceResponse>("boxUploadInvoiceRequest");
    const auto body = PostBody::ofRecord(*r.boxUploadInvoiceRequest);
    return executeOperation<BoxUploadInvoiceResponse>(*client_, r.ctx.get(), kUploadInvoice, {}, &body, {});
}

CallResult<BoxUploadInvoiceStatusResponse> BoxAPIService::BoxUploadInvoiceStatusExecute(
    const ApiBoxUploadInvoiceStatusRequest& r) {
    // The id replaces {uploadId} in the spec's path; the null pointer means no body.
    return executeOperation<BoxUploadInvoiceStatusResponse>(*client_, r.ctx.get(), kUploadInvoiceStatus,
                                                            {{"uploadId", r.uploadId}}, nullptr, {});
}

CallResult<BoxUploadBatchResponse> BoxAPIService::BoxUploadBatchExecute(const ApiBoxUploadBatchRequest& r) {
    if (!r.request) return missingParameter<BoxUploadBatchResponse>("request");
    // A file entry whose handle is null counts as missing too, so the form below has a stream to
    // read from.
    if (!r.file || r.file->file == nullptr) return missingParameter<BoxUploadBatchResponse>("file");
    // The record goes as its own compact JSON, without the final line feed of a body.
    auto json = r.request->MarshalJSON();
    // A record that cannot be written as JSON ends the call with that error and no response.
    if (!json) {
        CallResult<BoxUploadBatchResponse> out;
        out.error = std::unexpected(json.error());
        return out;
    }
    // The first part carries its bytes in memory and has no file name or handle; the second has no
    // bytes but a file name and a handle to read. "request" and "file" are the form's field names.
    std::vector<formFile> files{
        {std::move(*json), "", "request", "application/json", nullptr},
        {"", r.file->name, "file", "application/zip", r.file->file},
    };
    // The file's owner closes it (the facade does so on every way out of its call).
    return executeOperation<BoxUploadBatchResponse>(*client_, r.ctx.get(), kUploadBatch, {}, nullptr, files);
}

CallResult<BoxUploadBatchStatusResponse> BoxAPIService::BoxUploadBatchStatusExecute(
    const ApiBoxUploadBatchStatusRequest& r) {
    return executeOperation<BoxUploadBatchStatusResponse>(*client_, r.ctx.get(), kUploadBatchStatus,
                                                          {{"uploadId", r.uploadId}}, nullptr, {});
}

CallResult<BoxDownloadInvoicesResponse> BoxAPIService::BoxDownloadInvoicesExecute(
    const ApiBoxDownloadInvoicesRequest& r) {
    if (!r.boxDownloadInvoicesRequest)
        return missingParameter<BoxDownloadInvoicesResponse>("boxDownloadInvoicesRequest");
    const auto body = PostBody::ofRecord(*r.boxDownloadInvoicesRequest);
    return executeOperation<BoxDownloadInvoicesResponse>(*client_, r.ctx.get(), kDownloadInvoices, {}, &body, {});
}

CallResult<util::TempFile> BoxAPIService::BoxDownloadInvoicesResultExecute(
    const ApiBoxDownloadInvoicesResultRequest& r) {
    // The answer comes back as a temporary file, not as a decoded record.
    return executeDocumentOperation(*client_, r.ctx.get(), kDownloadInvoicesResult, {{"downloadId", r.downloadId}},
                                    nullptr);
}

}  // namespace client
