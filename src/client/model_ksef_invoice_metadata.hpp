#pragma once
// KsefInvoiceMetadata: the metadata of one invoice; IssueDate is kept exactly as sent.
#include <string>

#include "client/model_ksef_contractor.hpp"
#include "record/wire_record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefInvoiceMetadata {
    std::string InvoiceType;
    std::string InvoiceNumber;
    std::string KsefNumber;
    std::string IssueDate;
    client::KsefContractor Seller;
    client::KsefContractor Buyer;
    std::string Currency;
    double NetAmount = 0;
    double VatAmount = 0;
    double GrossAmount = 0;
    util::Timestamp AcquisitionDate;
    util::Timestamp PermanentStorageDate;
    std::string InvoicingMode;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceMetadata);
};

}  // namespace client
