/*
 * Describes each invoice operation as a small value that carries its context, service and request
 * record, and declares the service that runs it. A caller fills such a struct and calls Execute,
 * which returns a CallResult for the metadata record or for a temporary file. The links are plain
 * pointers, so the service must outlive the call and the APIClient must outlive the service.
 */
#pragma once
// The three invoice operations: metadata query, invoice rendering and UPO rendering.
#include <memory>
#include <optional>

#include "client/configuration.hpp"
#include "client/model_ksef_invoice_metadata_request.hpp"
#include "client/model_ksef_invoice_metadata_response.hpp"
#include "client/model_ksef_invoice_visualize_request.hpp"
#include "client/model_ksef_upo_visualize_request.hpp"
#include "client/operation.hpp"
#include "util/temp_file.hpp"

namespace client {

class InvoiceAPIService;
using ContextPtr = std::shared_ptr<const Context>;

struct ApiKsefInvoiceMetadataRequest {
    ContextPtr ctx;
    InvoiceAPIService* ApiService = nullptr;
    std::optional<client::KsefInvoiceMetadataRequest> ksefInvoiceMetadataRequest;
    CallResult<KsefInvoiceMetadataResponse> Execute() const;
};

struct ApiKsefInvoiceVisualizeRequest {
    ContextPtr ctx;
    InvoiceAPIService* ApiService = nullptr;
    std::optional<client::KsefInvoiceVisualizeRequest> ksefInvoiceVisualizeRequest;
    // An open temporary file holding the rendering; its receiver closes and deletes it.
    CallResult<util::TempFile> Execute() const;
};

struct ApiKsefUpoVisualizeRequest {
    ContextPtr ctx;
    InvoiceAPIService* ApiService = nullptr;
    std::optional<client::KsefUpoVisualizeRequest> ksefUpoVisualizeRequest;
    CallResult<util::TempFile> Execute() const;
};

class InvoiceAPIService {
public:
    // Keeps only the address of client and does not own it, so the client must stay at that
    // address while the service is in use.
    explicit InvoiceAPIService(APIClient& client) : client_(&client) {}

    CallResult<KsefInvoiceMetadataResponse> KsefInvoiceMetadataExecute(const ApiKsefInvoiceMetadataRequest& r);
    CallResult<util::TempFile> KsefInvoiceVisualizeExecute(const ApiKsefInvoiceVisualizeRequest& r);
    CallResult<util::TempFile> KsefUpoVisualizeExecute(const ApiKsefUpoVisualizeRequest& r);

private:
    APIClient* client_;
};

}  // namespace client
