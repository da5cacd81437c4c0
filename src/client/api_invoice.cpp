/*
 * Carries out the invoice operations: a metadata query answered with a record, and two renderings
 * answered with a file. A request's Execute passes the request to the service method, which checks
 * that the record is there, wraps it as the body and calls the shared executor with the
 * operation's spec.
 */
#include "client/api_invoice.hpp"

namespace client {
namespace {

const OperationSpec kMetadata{
    "InvoiceAPIService.KsefInvoiceMetadata", "POST", "/invoice/metadata", {"application/json"}, {"application/json"}};
// JSON stands beside the two document types, so a caller cannot take the answer for a page or a
// PDF by its status alone.
const OperationSpec kInvoiceVisualize{"InvoiceAPIService.KsefInvoiceVisualize",
                                      "POST",
                                      "/invoice/visualize",
                                      {"application/json"},
                                      {"text/html", "application/pdf", "application/json"}};
const OperationSpec kUpoVisualize{"InvoiceAPIService.KsefUpoVisualize",
                                  "POST",
                                  "/invoice/upo/visualize",
                                  {"application/json"},
                                  {"application/pdf", "application/json"}};

}  // namespace

CallResult<KsefInvoiceMetadataResponse> ApiKsefInvoiceMetadataRequest::Execute() const {
    // The service is reached through the pointer stored in the request, so it must still exist at
    // this point.
    return ApiService->KsefInvoiceMetadataExecute(*this);
}
CallResult<util::TempFile> ApiKsefInvoiceVisualizeRequest::Execute() const {
    return ApiService->KsefInvoiceVisualizeExecute(*this);
}
CallResult<util::TempFile> ApiKsefUpoVisualizeRequest::Execute() const {
    return ApiService->KsefUpoVisualizeExecute(*this);
}

CallResult<KsefInvoiceMetadataResponse> InvoiceAPIService::KsefInvoiceMetadataExecute(
    const ApiKsefInvoiceMetadataRequest& r) {
    // Tested before the optional is dereferenced below; a missing record is reported under its
    // parameter name and nothing is sent.
    if (!r.ksefInvoiceMetadataRequest)
        return missingParameter<KsefInvoiceMetadataResponse>("ksefInvoiceMetadataRequest");
    const auto body = PostBody::ofRecord(*r.ksefInvoiceMetadataRequest);
    return executeOperation<KsefInvoiceMetadataResponse>(*client_, r.ctx.get(), kMetadata, {}, &body, {});
}

// Differs from the metadata call in its result: the answer goes to a temporary file that the
// caller then owns.
CallResult<util::TempFile> InvoiceAPIService::KsefInvoiceVisualizeExecute(const ApiKsefInvoiceVisualizeRequest& r) {
    if (!r.ksefInvoiceVisualizeRequest) return missingParameter<util::TempFile>("ksefInvoiceVisualizeRequest");
    const auto body = PostBody::ofRecord(*r.ksefInvoiceVisualizeRequest);
    return executeDocumentOperation(*client_, r.ctx.get(), kInvoiceVisualize, {}, &body);
}

CallResult<util::TempFile> InvoiceAPIService::KsefUpoVisualizeExecute(const ApiKsefUpoVisualizeRequest& r) {
    if (!r.ksefUpoVisualizeRequest) return missingParameter<util::TempFile>("ksefUpoVisualizeRequest");
    // The body must stay a local of this method, since the executor gets its address.
    const auto body = PostBody::ofRecord(*r.ksefUpoVisualizeRequest);
    return executeDocumentOperation(*client_, r.ctx.get(), kUpoVisualize, {}, &body);
}

}  // namespace client
