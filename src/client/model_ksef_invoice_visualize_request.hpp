#pragma once
// KsefInvoiceVisualizeRequest: the body of the invoice rendering request; InvoiceData is the invoice file in Base64.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefInvoiceVisualizeRequest {
    std::optional<std::string> TemplateName;
    bool Offline = false;
    std::optional<std::string> InvoiceKsefNumber;
    std::string InvoiceData;
    std::string OutputFormat;
    std::string OutputLanguage;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceVisualizeRequest)
};

inline std::span<const record::Field<KsefInvoiceVisualizeRequest>> KsefInvoiceVisualizeRequest::Fields() {
    using namespace record;
    static constexpr record::Field<KsefInvoiceVisualizeRequest> kFields[] = {
        field<&KsefInvoiceVisualizeRequest::TemplateName>("templateName", Optional),
        field<&KsefInvoiceVisualizeRequest::Offline>("offline", Required),
        field<&KsefInvoiceVisualizeRequest::InvoiceKsefNumber>("invoiceKsefNumber", Optional),
        field<&KsefInvoiceVisualizeRequest::InvoiceData>("invoiceData", Required),
        field<&KsefInvoiceVisualizeRequest::OutputFormat>("outputFormat", Required),
        field<&KsefInvoiceVisualizeRequest::OutputLanguage>("outputLanguage", Required),
    };
    return kFields;
}

}  // namespace client
