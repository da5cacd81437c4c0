#pragma once
// KsefInvoiceVisualizeRequest: the body of the invoice rendering request; InvoiceData is the invoice file in Base64.
#include <optional>
#include <string>

#include "record/wire_record.hpp"

namespace client {

struct KsefInvoiceVisualizeRequest {
    std::optional<std::string> TemplateName;
    bool Offline = false;
    std::optional<std::string> InvoiceKsefNumber;
    std::string InvoiceData;
    std::string OutputFormat;
    std::string OutputLanguage;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceVisualizeRequest);
};

}  // namespace client
